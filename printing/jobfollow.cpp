/*
 * Formats numbers the way the dialog shows them, and turns the job monitor's reports and the
 * printer's job records into the status panel's View and the run's result. JobNotification settles
 * fResultStatus from the reports. Monitor reads the record until a result is set, the job is
 * cancelled or following is given up. CancelPressed deletes the job through the printer object.
 * fWasCompleted, fUnknownCounter and CancelSpy carry state between these calls.
 */
#include "printing/jobfollow.h"

#include <cmath>
#include <cstdio>
#include <thread>

#include "common/userio.h"
#include "device/kespprinter.h"

namespace kesp {

std::string FormatNumberDE(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
  std::string s(buf);
  std::string intPart = s, frac;
  if (auto dot = s.find('.'); dot != std::string::npos) {
    intPart = s.substr(0, dot);
    frac = s.substr(dot + 1);
  }
  std::string grouped;
  int n = static_cast<int>(intPart.size());
  for (int i = 0; i < n; ++i) {
    grouped += intPart[i];
    int rest = n - 1 - i;
    // A dot goes before each full group of three remaining digits: n = 7 for "1234567" puts dots
    // after the 1st and 4th digits, giving "1.234.567".
    if (rest > 0 && rest % 3 == 0) grouped += '.';
  }
  // The sign is taken from the rounded text, so a value that rounds to zero loses it: -0.4 with 0
  // decimals prints "0", not "-0".
  bool negative = value < 0 && (std::stod(s) != 0.0);
  std::string out = (negative ? "-" : "") + grouped;
  if (!frac.empty()) out += "," + frac;
  return out;
}

std::string FormatSpoolSize(uint64_t bytes) {
  static const char* units[] = {"Byte", "KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes);
  int unit = 0;
  // Divides by 1024 while the value is above 5000: 4999 stays "4.999 Byte", 5120 becomes "5,0 KB";
  // TB is the last unit, however large the value.
  while (std::fabs(v) > 5000 && unit < 4) {
    v /= 1024;
    ++unit;
  }
  return FormatNumberDE(v, unit == 0 ? 0 : 1) + " " + units[unit];
}

void TPrintJobFollow::JobNotification(TZQJobInformation& info) {
  // Reports are ignored before a job id is known and for other jobs; the next checks also drop
  // reports from a queue other than the selected printer.
  if (ThisJobID < 0 || info.FJobID != ThisJobID) return;
  int selected = -1;
  try {
    selected = Printer().PrinterIndex();
  } catch (...) {
    return;
  }
  if (info.FPrinterIndex != selected) return;
  if (info.FStatus < 0 || info.FStatus > jsDeleted) return;
  int status = info.FStatus;
  if (status != jsAborted && status != jsDeleted) {
    View.status = JobStatusText(status);
    if (status == jsNew) fWasCompleted = false;
    // A completed report is only remembered and its status cleared, so the page check below does
    // not run yet; the result is settled when the job is later reported aborted or deleted.
    if (status == jsCompleted) {
      fWasCompleted = true;
      info.FStatus = jsNone;
      status = jsNone;
    }
  } else if (fResultStatus == -1) {
    if (fWasCompleted) {
      status = jsCompleted;
      View.status = "Druck komplett";
      fResultStatus = 1;
    } else if (status == jsDeleted && info.FEndUnknown) {
      // Gone without a word on its end (CUPS keeps no job history): no
      // claim that it was cancelled; following ends undecided.
      View.status = "Der Druckauftrag hat die Warteschlange verlassen.";
      // No result is set, so Monitor stops through CancelSpy with fResultStatus still -1.
      CancelSpy = true;
    } else {
      View.status = "Der Druckauftrag wurde abgebrochen!";
      if (!fPrintCancel) ShowError(View.status);
      fResultStatus = 3;
    }
  }
  if (status == jsCompleted) {
    // Either all sent pages or all spooled bytes count as complete; 7 of 10 pages with bytes short
    // gives 0 and, unless the user cancelled, an error message.
    if (info.FPages >= fTotalPages || info.FBytesPrinted == info.FTotalbytes) {
      fResultStatus = 1;
    } else {
      if (!fPrintCancel)
        ShowError("Der Druck wurde abgebrochen oder ist nicht komplett!\rGedruckt wurden " +
                  FormatNumberDE(info.FPages, 0) + " von " + FormatNumberDE(fTotalPages, 0) +
                  " Seiten.");
      fResultStatus = 0;
    }
  }
}

bool TPrintJobFollow::ShowJobRecord(int jobId) {
  if (jobId < 0) jobId = ThisJobID;
  TJobInfo rec;
  try {
    rec = Printer().JobInfo(jobId);
  } catch (...) {
    rec = TJobInfo{};
  }
  return ShowJobRecord(rec, jobId);
}

bool TPrintJobFollow::ShowJobRecord(const TJobInfo& rec, int jobId) {
  char text[200];
  if (rec.IsNull()) {
    View.cancelEnabled = false;
    std::snprintf(text, sizeof text, "Zugriff auf Druckauftrag %d verweigert", jobId);
    View.totalPages = text;
    // Counts down over five failed reads: the first shows 5 seconds, and the fifth raises the
    // counter to 5 and sets CancelSpy.
    std::snprintf(text, sizeof text, "Überwachung wird in %d Sek. geschlossen", 5 - fUnknownCounter);
    View.pagesPrinted = text;
    View.warning = true;
    View.spoolSize.clear();
    ++fUnknownCounter;
    if (fUnknownCounter >= 5) CancelSpy = true;
    return false;
  }
  // A record that can be read again restarts the countdown.
  fUnknownCounter = 0;
  try {
    View.totalPages = FormatNumberDE(fTotalPages, 0);
    View.pagesPrinted = FormatNumberDE(rec.PagesPrinted, 0);
    View.warning = false;
    View.spoolSize = FormatSpoolSize(rec.Size);
    std::string status = rec.StatusText;
    if (status.empty()) status = JobStatusText(JobStatusFromBits(rec.Status));
    View.infoNames =
        "JobId\rPosition\rStatus\rNotifyName\rParameters\rDocumentname\rMachineName\rPrinterName";
    View.infoValues = std::to_string(rec.JobId) + "\r" + std::to_string(rec.Position) + "\r" +
                      status + "\r" + rec.NotifyName + "\r" + rec.Parameters + "\r" +
                      rec.Document + "\r" + rec.MachineName + "\r" + rec.PrinterName;
  } catch (...) {
    // formatting errors are ignored
  }
  return true;
}

void TPrintJobFollow::CancelPressed() {
  if (fPrintCancel) return;
  if (UI().Message(MsgType::Warning, "Wollen Sie den Druck wirklich abbrechen?", MsgButtons::YesNo,
                   MsgResult::No) != MsgResult::Yes)
    return;
  fPrintCancel = true;
  if (ThisJobID < 0) {
    View.cancelEnabled = false;  // the run stops at the next page
    return;
  }
  // A failed delete clears the flag again, so following goes on and the button can be pressed once
  // more.
  if (!Printer().DeleteJob(ThisJobID)) {
    fPrintCancel = false;
    ShowError(
        "Der Druckauftrag konnte nicht gelöscht werden. Ggf. liegt nicht das Recht vor, "
        "Druckaufträge abzubrechen!");
  }
}

void TPrintJobFollow::Monitor(const std::function<void()>& processEvents,
                              std::chrono::milliseconds cycle) {
  CancelSpy = false;
  fUnknownCounter = 0;
  int n = 0;
  while (!fPrintCancel && fResultStatus == -1 && !CancelSpy) {
    std::this_thread::sleep_for(cycle);
    // Only every fifth cycle does work, so at the default 200 ms events and the record come about
    // once a second; the flags are checked again after processEvents because the reports it
    // delivers may set them.
    if (++n % 5 != 0) continue;
    if (processEvents) processEvents();
    if (fPrintCancel || fResultStatus != -1) break;
    TJobInfo rec;
    try {
      rec = Printer().JobInfo(ThisJobID);
    } catch (...) {
      rec = TJobInfo{};
    }
    if (ShowJobRecord(rec, ThisJobID)) {
      View.progressMax = static_cast<int>(fTotalPages);
      View.progressPos = static_cast<int>(rec.PagesPrinted);
    }
  }
}

}  // namespace kesp
