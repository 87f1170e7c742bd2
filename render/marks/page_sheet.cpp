/*
 * Gathers what the inserter marks need from a page into a TPageMarkInfo. First come the size, the
 * job and its inserter mode, then, for ordinary pages only, the sheet counters for a printer
 * driver.
 */
#include "render/marks/page_sheet.h"

#include "device/sequences_sheets.h"
#include "printjob/druckjob.h"
#include "printjob/page.h"

namespace kesp {

TPageMarkInfo PageMarkGeometry(const TPage& page) {
  TPageMarkInfo m;
  const TDruckJob* job = page.DruckJob();
  // A page without a job is not ordinary, and its Mode stays 0.
  m.Ordinary = job && !page.IsFormular();
  m.FullWidth = page.FullPageWidth();
  m.FullHeight = page.FullPageHeight();
  m.Mode = job ? job->FormularDoPrintSteuerCodes : 0;
  return m;
}

TPageMarkInfo PageMarkInfo(const TPage& page, std::string_view driverName,
                           const TSheetTrays* trays) {
  TPageMarkInfo m = PageMarkGeometry(page);
  if (!m.Ordinary) return m;
  const TSheetCounters c = GetSheetCounters(page, driverName, trays);
  m.Vorderseite = c.Blatt.Vorderseite;
  m.Blatt = c.Blatt.Blatt;
  m.LastBlatt = c.LastBlatt.Blatt;
  m.BlattGesamt = c.BlattGesamt;
  m.BlattGesamtNegativ = c.BlattGesamtNegativ;
  return m;
}

}  // namespace kesp
