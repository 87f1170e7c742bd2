#pragma once
// Drawing the control marks of envelope-inserting machines on a canvas that
// the page drawing has mapped to page units. Bars are filled black
// rectangles on every canvas, the screen preview included; the canvas brush
// is saved and restored. With the diagnostic display on (and a canvas that is
// neither the printer's nor a metafile), every position gets a rotated label,
// and the Hefter also the outline of the area that must stay free of print.
//
// The page drawing calls OutKuvertiersteuerzeichen for the front side of every
// sheet when the job's inserter mode is set; the four machine routines can be
// called directly with the page's values as well.
#include <string_view>

#include "render/canvas/canvas.h"
#include "render/marks/marks_layout.h"

namespace kesp {

// What the marks need to know about the page.
struct TMarkPage {
  int FullWidth = 2100;   // page units, in the page's orientation
  int FullHeight = 2970;
  // Black after the page's colour hook.
  TColor BarColor = gdi::clBlack;
  // The page drawing's diagnostic overlay is switched on.
  bool Diagnostic = false;
};

// Inserter modes (the job's FormularDoPrintSteuerCodes).
enum TInserterMode : int {
  imNoMarksImage = -1,  // pages rendered into images
  imNone = 0,
  imKern686 = 1,
  imFPi2000_2 = 2,
  imKern686AndFPi2000_2 = 3,
  imDS62 = 4,
  imHefterWickelfalz = 5,
  imHefterZFalz = 6,
};

// The print dialog's entries for the modes 0..6, in this order (UTF-8).
const char* InserterModeName(int mode);
// A mode from a command line: its number -1..6 or a short name ("keine",
// "kern686", "fpi2000-2", "kern686+fpi2000-2", "ds62", "hefter-wickelfalz",
// "hefter-zfalz"; letter case ignored). -2 for anything else.
int InserterModeFromText(std::string_view text);

void OutKuvertiersteuerzeichenKern686(TKCanvas& canvas, const TMarkPage& page, int PageCounter,
                                      bool FirstBlatt);
// PageCounter has no effect.
void OutKuvertiersteuerzeichenFPi2000_2(TKCanvas& canvas, const TMarkPage& page, int PageCounter,
                                        bool LastBlatt);
void OutKuvertiersteuerzeichenDS62(TKCanvas& canvas, const TMarkPage& page, int PageCounter,
                                   bool LastBlatt);
void OutKuvertiersteuerzeichenHefterSI3x00(TKCanvas& canvas, const TMarkPage& page,
                                           int PageCounter, bool FirstBlatt, bool LastBlatt,
                                           bool Wickelfalz);

// Draws a laid-out set of marks (bars, and with the diagnostic display the
// labels and free area).
void DrawMarkLayout(TKCanvas& canvas, const TMarkPage& page, const TMarkLayout& layout);

// The sheet a page is printed on (from the sheet numbering of the print run).
struct TMarkSheet {
  bool Vorderseite = true;     // front side; back sides get no marks
  int Blatt = 1;               // sheet number within the document
  int LastBlatt = 1;           // the document's last sheet number
  int BlattGesamt = 1;         // the sheet's number in the whole job
  int BlattGesamtNegativ = 1;  // sheets left to the end of the job, this one included
};

// The marks of one page for an inserter mode: nothing for modes below 1 or
// unknown modes, nor on back sides. Mode 3 draws Kern 686 first, then FPi
// 2000-2; the Hefter Z-Falz counts down and swaps first and last sheet.
// Returns the number of machines drawn.
int OutKuvertiersteuerzeichen(TKCanvas& canvas, const TMarkPage& page, int mode,
                              const TMarkSheet& sheet);

// The layouts that OutKuvertiersteuerzeichen draws (for tools and tests).
std::vector<TMarkLayout> InserterMarkLayouts(const TMarkPage& page, int mode,
                                             const TMarkSheet& sheet);

// Text with a font rotated by angle degrees (counter-clockwise), in the
// colour given, with a clear brush: Tahoma unless face says otherwise, weight
// normal. Font, text colour and brush of the canvas are restored.
void OutRotatedText(TKCanvas& canvas, int x, int y, const QString& text, int height,
                    int angleDegrees, TColor color, const QString& face = QStringLiteral("Tahoma"));

}  // namespace kesp
