#pragma once
// What the inserter marks of a page need from the print job, as plain
// values: the page's size in its orientation, the job's inserter mode and
// the sheet counters of the page (from the sheet numbering of the job's
// printer control sequences for a printer driver).
#include <string_view>

namespace kesp {

class TPage;
struct TSheetTrays;

struct TPageMarkInfo {
  bool Ordinary = false;  // a page of a job, not a form page
  int FullWidth = 0;
  int FullHeight = 0;
  int Mode = 0;  // the job's FormularDoPrintSteuerCodes
  bool Vorderseite = true;
  int Blatt = 0;
  int LastBlatt = 0;
  int BlattGesamt = 0;
  int BlattGesamtNegativ = 0;
};

// Without the sheet counters (only the size, mode and kind of page).
TPageMarkInfo PageMarkGeometry(const TPage& page);
// With the sheet counters for driverName (and the queue's tray table, when
// the queue gets paper source commands of ours).
TPageMarkInfo PageMarkInfo(const TPage& page, std::string_view driverName,
                           const TSheetTrays* trays = nullptr);

}  // namespace kesp
