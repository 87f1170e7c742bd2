#pragma once
// Sheet numbering of the pages of a print job from the printer control
// sequences of their trays: which sheet of its document a page is printed
// on, front or back, and the sheet counters over the whole job that the
// inserter marks use. The sequences are those stored in the job for a
// printer driver; the functions without a driver name (sequences_printer.h)
// take the current printer's. A queue that takes our own PCL also gets a
// paper source command whenever its tray table turns a page's tray into
// another paper source than the one in force (TPclWriter): that starts a new
// sheet on the printer too, so the numbering can take the queue's tray table
// (TSheetTrays) beside the sequences.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/queuesettings.h"
#include "device/sequences_esc.h"

namespace kesp {

class TPage;
class TDruckJob;
class TPrinterDeviceSequenzes;

// The stored sequence for (driver, bin), or nothing when the table has no
// such entry (names compared exactly, letter case included).
bool FindSequenz(const TPrinterDeviceSequenzes& table, std::string_view driverName,
                 std::string_view binName, std::string* sequence);

// The sequence text of the page's tray for the driver; empty when the page
// names no tray, the job has no sequences or no entry for them.
std::string GetESCSequenz(const TPage& page, std::string_view driverName);
bool GetESCTrayChange(const TPage& page, std::string_view driverName);
// kDuplexOff, kDuplexOn or kDuplexNoChange.
int GetESCDupexChange(const TPage& page, std::string_view driverName);

// The page's sheet: the walk through its document from the first page up to
// the page (taken from the job's kept numbering, JobSheetNumbering). Form
// pages and pages outside a job give {0, true}.
TBlattInfo GetBlatt(const TPage& page, std::string_view driverName);
// The sheet of the last page of the page's document.
TBlattInfo GetLastBlatt(const TPage& page, std::string_view driverName);
// The sheet's number in the whole job: the last sheet numbers of all
// documents before this one plus the page's own sheet number.
int GetBlattGesamt(const TPage& page, std::string_view driverName);
// The sheets left to the end of the job, this one included.
int GetBlattGesamtNegativ(const TPage& page, std::string_view driverName);

// The four answers above for one page at once (one pass over the job).
struct TSheetCounters {
  TBlattInfo Blatt;
  TBlattInfo LastBlatt;
  int BlattGesamt = 0;
  int BlattGesamtNegativ = 0;
};
TSheetCounters GetSheetCounters(const TPage& page, std::string_view driverName,
                                const TSheetTrays* trays = nullptr);

// Everything above for every page of a job in one pass.
struct TPageSheet {
  int PageIndex = 0;       // 0-based in the job
  int Document = 0;        // 1-based document number in page order
  int DocumentSeite = 0;   // page number within the document, counted
  std::string BinName;     // the page's tray sequence name (code page 1252)
  std::string Sequenz;     // its sequence text for the driver
  bool TrayChange = false;  // the sequence selects a tray
  int PaperSource = -1;     // paper source command of the tray table sent before the page
  int DuplexChange = kDuplexNoChange;
  TBlattInfo Blatt;
  TBlattInfo LastBlatt;
  int BlattGesamt = 0;
  int BlattGesamtNegativ = 0;
};
// With trays, a page whose paper source command is sent starts a new sheet
// as a tray sequence does.
std::vector<TPageSheet> SheetNumbering(const TDruckJob& job, std::string_view driverName,
                                       const TSheetTrays* trays = nullptr);

// The same, made once and kept with the job until its pages, the pages'
// trays or documents, its sequence table, the driver or the queue's tray
// table change (pageIndex,
// when >= 0, is the page about to be looked at: its own tray and document
// start are checked too). Safe to call from drawing threads.
std::shared_ptr<const std::vector<TPageSheet>> JobSheetNumbering(const TDruckJob& job,
                                                                 std::string_view driverName,
                                                                 int pageIndex = -1,
                                                                 const TSheetTrays* trays = nullptr);

}  // namespace kesp
