#pragma once
// The inserter marks of a page of a print job: the page drawing calls
// OutKuvertiersteuerzeichenForPage after the page's components (ordinary
// pages only). The sheet counters come from the sheet numbering of the
// job's printer control sequences for the current printer's driver and, on
// a queue that gets our paper source commands, its tray table.
#include <string_view>

#include "render/marks/marks.h"

namespace kesp {

class TPage;
struct TSheetTrays;

// The page's size in its orientation; bars black.
TMarkPage MarkPageOf(const TPage& page, bool diagnostic = false);
// The page's sheet and the job's sheet counters for a printer driver.
TMarkSheet MarkSheetOf(const TPage& page, std::string_view driverName,
                       const TSheetTrays* trays = nullptr);

// Draws the marks of the job's inserter mode (FormularDoPrintSteuerCodes)
// when the page is an ordinary page printed on a front side; nothing for
// form pages, modes below 1, and back sides. Returns the machines drawn.
int OutKuvertiersteuerzeichenForPage(TKCanvas& canvas, const TPage& page, bool diagnostic);
// The same with a given mode, driver and tray table (tools, tests).
int OutKuvertiersteuerzeichenForPage(TKCanvas& canvas, const TPage& page, int mode,
                                     std::string_view driverName, bool diagnostic,
                                     const TSheetTrays* trays = nullptr);

// The machine routines with the page's geometry.
void OutKuvertiersteuerzeichenKern686(TKCanvas& canvas, const TPage& page, int PageCounter,
                                      bool FirstBlatt, bool diagnostic = false);
void OutKuvertiersteuerzeichenFPi2000_2(TKCanvas& canvas, const TPage& page, int PageCounter,
                                        bool LastBlatt, bool diagnostic = false);
void OutKuvertiersteuerzeichenDS62(TKCanvas& canvas, const TPage& page, int PageCounter,
                                   bool LastBlatt, bool diagnostic = false);
void OutKuvertiersteuerzeichenHefterSI3x00(TKCanvas& canvas, const TPage& page, int PageCounter,
                                           bool FirstBlatt, bool LastBlatt, bool Wickelfalz,
                                           bool diagnostic = false);

}  // namespace kesp
