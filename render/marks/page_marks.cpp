/*
 * Connects a print job's pages to the inserter mark routines. It reads the page's size, its job's
 * inserter mode and its sheet counters through PageMarkGeometry and PageMarkInfo, and turns them
 * into the TMarkPage and TMarkSheet values that the marks drawing takes. It then forwards them to
 * OutKuvertiersteuerzeichen or to one machine's routine. The geometry is read first because it
 * alone settles whether the page gets marks. Only after that are the sheet counters worked out,
 * and they need the driver name and the tray table.
 */
#include "render/marks/page_marks.h"

#include "device/sequences_printer.h"
#include "render/marks/page_sheet.h"

namespace kesp {

namespace {

// Bars are always black. Only the full size and the diagnostic switch come from the arguments.
TMarkPage MarkPage(const TPageMarkInfo& info, bool diagnostic) {
  TMarkPage m;
  m.FullWidth = info.FullWidth;
  m.FullHeight = info.FullHeight;
  m.BarColor = gdi::clBlack;
  m.Diagnostic = diagnostic;
  return m;
}

TMarkSheet MarkSheet(const TPageMarkInfo& info) {
  TMarkSheet s;
  s.Vorderseite = info.Vorderseite;
  s.Blatt = info.Blatt;
  s.LastBlatt = info.LastBlatt;
  s.BlattGesamt = info.BlattGesamt;
  s.BlattGesamtNegativ = info.BlattGesamtNegativ;
  return s;
}

}  // namespace

TMarkPage MarkPageOf(const TPage& page, bool diagnostic) {
  return MarkPage(PageMarkGeometry(page), diagnostic);
}

TMarkSheet MarkSheetOf(const TPage& page, std::string_view driverName,
                       const TSheetTrays* trays) {
  return MarkSheet(PageMarkInfo(page, driverName, trays));
}

int OutKuvertiersteuerzeichenForPage(TKCanvas& canvas, const TPage& page, int mode,
                                     std::string_view driverName, bool diagnostic,
                                     const TSheetTrays* trays) {
  // Modes below 1 return 0 (no machine drawn) before any page lookup is made.
  if (mode < 1) return 0;
  const TPageMarkInfo geometry = PageMarkGeometry(page);
  // Form pages and pages without a job stop here, before the more costly sheet counters are
  // computed.
  if (!geometry.Ordinary) return 0;
  const TPageMarkInfo info = PageMarkInfo(page, driverName, trays);
  // Back sides get no marks. The side comes from the sheet counters, since the struct's default of
  // true is overwritten for ordinary pages.
  if (!info.Vorderseite) return 0;
  return OutKuvertiersteuerzeichen(canvas, MarkPage(info, diagnostic), mode, MarkSheet(info));
}

int OutKuvertiersteuerzeichenForPage(TKCanvas& canvas, const TPage& page, bool diagnostic) {
  const TPageMarkInfo geometry = PageMarkGeometry(page);
  // The mode comes from the job here, so the same early checks run before the current tray table
  // is fetched.
  if (!geometry.Ordinary || geometry.Mode < 1) return 0;
  // The local holds the tray table for the length of the call, and only its raw pointer is handed
  // on.
  const auto trays = CurrentSheetTrays();
  return OutKuvertiersteuerzeichenForPage(canvas, page, geometry.Mode, CurrentDriverName(),
                                          diagnostic, trays.get());
}

void OutKuvertiersteuerzeichenKern686(TKCanvas& canvas, const TPage& page, int PageCounter,
                                      bool FirstBlatt, bool diagnostic) {
  OutKuvertiersteuerzeichenKern686(canvas, MarkPageOf(page, diagnostic), PageCounter, FirstBlatt);
}

void OutKuvertiersteuerzeichenFPi2000_2(TKCanvas& canvas, const TPage& page, int PageCounter,
                                        bool LastBlatt, bool diagnostic) {
  OutKuvertiersteuerzeichenFPi2000_2(canvas, MarkPageOf(page, diagnostic), PageCounter,
                                     LastBlatt);
}

void OutKuvertiersteuerzeichenDS62(TKCanvas& canvas, const TPage& page, int PageCounter,
                                   bool LastBlatt, bool diagnostic) {
  OutKuvertiersteuerzeichenDS62(canvas, MarkPageOf(page, diagnostic), PageCounter, LastBlatt);
}

void OutKuvertiersteuerzeichenHefterSI3x00(TKCanvas& canvas, const TPage& page, int PageCounter,
                                           bool FirstBlatt, bool LastBlatt, bool Wickelfalz,
                                           bool diagnostic) {
  OutKuvertiersteuerzeichenHefterSI3x00(canvas, MarkPageOf(page, diagnostic), PageCounter,
                                        FirstBlatt, LastBlatt, Wickelfalz);
}

}  // namespace kesp
