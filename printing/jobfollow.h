#pragma once
// The print dialog's side of following a spooled job: its reaction to the
// job monitor's reports, the display of the job record, the cancel command
// and the monitoring loop. Widget-free; the dialog shows View.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "device/jobinfo.h"
#include "printing/jobmonitor.h"

namespace kesp {

// What the dialog's status panel shows.
struct TJobStatusView {
  std::string status;         // Label10
  std::string totalPages;     // Label12
  std::string pagesPrinted;   // Label13
  std::string spoolSize;      // Label14
  bool warning = false;       // Label12 and Label13 in maroon
  bool cancelEnabled = true;  // BtnPrintCancel
  std::string infoNames;      // Label15
  std::string infoValues;     // Label1
  int progressMax = 0;        // Gauge1 while monitoring
  int progressPos = 0;
};

class TPrintJobFollow {
 public:
  // Run state shared with the print run.
  int ThisJobID = -1;        // job followed; −1 while preparing
  uint32_t fTotalPages = 0;  // pages sent
  int fResultStatus = -1;    // −1 running, 1 completed, 0 incomplete, 3 aborted
  bool fWasCompleted = false;
  bool fPrintCancel = false;
  bool CancelSpy = false;
  int fUnknownCounter = 0;
  TJobStatusView View;

  // Handler for OnNewJob, OnJobChange and OnJobComplete.
  void JobNotification(TZQJobInformation& info);
  // Reads the job's record through the printer object and shows it; jobId
  // −1 means ThisJobID. Returns false when there was no record.
  bool ShowJobRecord(int jobId = -1);
  // Shows a record already read (no record: rec.IsNull()).
  bool ShowJobRecord(const TJobInfo& rec, int jobId);
  // BtnPrintCancel.
  void CancelPressed();
  // "Überwachung beenden".
  void StopMonitoring() { CancelSpy = true; }
  // Follows the job until it is done, given up or cancelled: a cycle every
  // `cycle`, and every fifth cycle processEvents (which delivers the
  // monitor's reports) and the record display.
  void Monitor(const std::function<void()>& processEvents,
               std::chrono::milliseconds cycle = std::chrono::milliseconds(200));
};

// Delphi's "%.*n": German digit grouping and decimal comma.
std::string FormatNumberDE(double value, int decimals);
// The spool size as the dialog shows it ("4.999 Byte", "4,9 KB").
std::string FormatSpoolSize(uint64_t bytes);

}  // namespace kesp
