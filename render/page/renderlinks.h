#pragma once
// The page drawing's calls into its neighbours: placeholders of page texts,
// the barcode component, the inserter marks and the sheet facts of the
// diagnostic overlay. InstallRenderHooks wires them to the barcode, marks,
// placeholder and sheet code; a test may empty a link (placeholders then stay
// as they are, barcodes and marks are not drawn, the overlay shows no sheet
// lines). Each drawing works with a copy of the links in its context
// (drawcontext.h).
#include <functional>
#include <string>
#include <string_view>

namespace kesp {

class TKCanvas;
class TPage;
class TPageComponent;
class TBarCodePrn;

// Printer sequence facts of a page (the diagnostic overlay).
struct TPageSheetFacts {
  std::string sequenceText;   // the tray sequence as readable text (UTF-8)
  bool trayChange = false;    // a tray change before this page
  int duplexChange = -1;      // -1 no change, 0 off, 1 on
  int blatt = 0;              // sheet number within the document
  int lastBlatt = 0;          // the document's last sheet number
  int blattGesamt = 0;        // sheet counters of the job
  int blattGesamtNegativ = 0;
  bool vorderseite = true;    // front side
};

struct TRenderLinks {
  // A component's text with its placeholders replaced (#DOC_PAGE, ...).
  std::function<std::string(const TPageComponent&, std::string_view)> InterpretText;
  // Draws a barcode component on a canvas mapped in page units.
  std::function<void(TKCanvas&, TBarCodePrn&)> DrawBarCode;
  // Draws the inserter marks of the job's mode on an ordinary page's front side.
  std::function<void(TKCanvas&, const TPage&)> DrawInserterMarks;
  // The page's sheet facts; false when there are none.
  std::function<bool(const TPage&, TPageSheetFacts&)> SheetFacts;
};

// The process-wide links (set up by InstallRenderHooks; tests may replace parts).
TRenderLinks& RenderLinks();

// Wires the links to the barcode, marks, placeholder and sheet code
// (called by InstallRenderHooks).
void InstallRenderLinks();

// A component's text through the placeholder link of the current drawing
// (the text itself without one).
std::string InterpretComponentText(const TPageComponent& component, std::string_view text);

}  // namespace kesp
