#pragma once
// Follows the CUPS queues: one watcher thread per printer polls the jobs of
// its queue and reports what changed (a new job, data written, a status
// change, a job that left the queue). The reports reach the thread that owns
// the TZQPrintersMonitor through a locked pending list and a queued call, so
// every handler runs there.
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/bc_thread.h"
#include "common/errors.h"
#include "device/cups_ipp.h"
#include "device/queueinfo.h"

namespace kesp {

enum TZQJobStatus : int {
  jsNone = 0,
  jsNew = 1,
  jsProcessing = 2,
  jsPaused = 3,
  jsResumed = 4,
  jsAborted = 5,
  jsCompleted = 6,
  jsError = 7,
  jsOffline = 8,
  jsPAPEROUT = 9,
  jsSPOOLING = 10,
  jsPRINTING = 11,
  jsDeleted = 12,
};

// The dialog's text for a status; empty for jsNone, jsAborted, jsDeleted and
// values outside the table.
std::string JobStatusText(int status);

// The status that a record's JOB_STATUS_* bits give (0 when none applies).
int JobStatusFromBits(uint32_t bits);

class EZQPrinterMonitorError : public EKespError {
 public:
  using EKespError::EKespError;
};

class TZQJobInformation {
 public:
  int32_t FPrinterIndex = -1;
  std::string FPrinterName;
  std::string FPrinterPort;
  std::string FPrinterServer;
  std::string FPrinterShare;
  std::string FComputer;
  std::string FUser;
  std::string FDocument;
  uint32_t FPages = 0;         // pages printed
  uint32_t FTotalPages = 0;
  uint32_t FBytesPrinted = 0;
  uint32_t FTotalbytes = 0;
  int32_t FJobID = 0;
  int32_t FStatus = jsNone;
  uint32_t FCopies = 0;
  // With jsDeleted: the job left the queue and CUPS (keeping no job
  // history) could not tell how it ended.
  bool FEndUnknown = false;

  std::unique_ptr<TZQJobInformation> Clone() const {
    return std::make_unique<TZQJobInformation>(*this);
  }
};

using TZQJobEvent = std::function<void(TZQJobInformation&)>;

// What a monitor thread found when it first read its queue: the queue's
// attributes and the jobs waiting in it. FAnswered is false when the
// scheduler did not answer (the thread then ends).
struct TZQQueueAnswer {
  int32_t FPrinterIndex = -1;
  std::string FPrinterName;
  bool FAnswered = false;
  TQueueInfo FQueue;
  int FJobCount = 0;
};

using TZQQueueEvent = std::function<void(const TZQQueueAnswer&)>;

// Watcher thread of one printer.
class TZQPrintMonitor : public Tbc_Thread {
 public:
  // Raises: monitors are made by CreateMonitor only.
  TZQPrintMonitor();
  ~TZQPrintMonitor() override;

  // A monitor for entry index of the printer object's list, started
  // suspended. Raises EZQPrinterMonitorError for an index outside the list.
  // Nothing is asked of the scheduler here: the monitor's thread reads the
  // queue and the jobs already in it when it starts (a queue that does not
  // answer ends the thread); jobs made from the creation on count as new.
  static std::unique_ptr<TZQPrintMonitor> CreateMonitor(
      int index, TZQJobEvent onChangeJob,
      std::chrono::milliseconds interval = std::chrono::milliseconds(500),
      TZQQueueEvent onQueueAnswer = {});

  // Starts or continues polling / pauses it.
  void Resume();
  void Suspend();
  bool Suspended() const { return fSuspended.load(); }
  bool Running() const { return fRunning.load(); }
  std::string PrinterName() const { return fJobInformation.FPrinterName; }

 protected:
  void Execute() override;

 private:
  struct TKey {};
  struct TJobState {
    int state = 0;
    uint32_t bits = 0;
    int kOctets = 0;
    int pages = 0;
  };
  TZQPrintMonitor(TKey, TZQJobInformation info, TZQJobEvent onChangeJob,
                  std::chrono::milliseconds interval, TZQQueueEvent onQueueAnswer);
  bool ReadQueue();
  bool Baseline(int& waiting);  // waiting: the queue's unfinished jobs
  void Poll();
  void Report(int status, ipp_t* job);

  TZQJobInformation fJobInformation;
  TZQJobEvent OnJobChange;
  TZQQueueEvent OnQueueAnswer;
  std::chrono::milliseconds fInterval;
  cupsx::HttpPtr fHttp;
  TQueueInfo fQueue;  // as read when the thread started
  std::atomic<bool> fSuspended{true};
  std::atomic<bool> fRunning{false};
  bool fStarted = false;
  std::map<int, TJobState> fJobs;  // jobs followed (waiting or printing)
  int fMaxSeen = 0;                // highest job id seen on this queue
  long long fCreatedAt = 0;        // seconds since the epoch (jobs made since are new)
};

// The notification component: one monitor per printer of the printer object.
class TZQPrintersMonitor : public QObject {
  Q_OBJECT
 public:
  explicit TZQPrintersMonitor(QObject* owner = nullptr,
                              std::chrono::milliseconds interval = std::chrono::milliseconds(500));
  ~TZQPrintersMonitor() override;

  bool Active() const { return fActive; }
  void SetActive(bool active);
  size_t MonitorCount() const { return fNotifiers.size(); }

  // Raised in the owning thread; one job-information copy per report, passed
  // to OnNewJob (status 1) or OnJobComplete (status 6) first and then to OnJobChange.
  TZQJobEvent OnNewJob;
  TZQJobEvent OnJobChange;
  TZQJobEvent OnJobComplete;
  // Raised in the owning thread as each monitor's first read of its queue
  // comes in (in no particular order; a slow queue holds up no other).
  TZQQueueEvent OnQueueAnswer;
  // The answer for a queue once it came in, else nullptr (owning thread).
  const TZQQueueAnswer* QueueAnswer(const std::string& printerName) const;

 private:
  void InternalJobChange(TZQJobInformation& info);
  void InternalQueueAnswer(const TZQQueueAnswer& answer);
  void Dispatch();

  std::mutex fLock;
  std::vector<std::unique_ptr<TZQJobInformation>> fPendingNotifications;
  std::vector<TZQQueueAnswer> fPendingAnswers;
  std::map<std::string, TZQQueueAnswer> fAnswers;  // by printer name
  std::vector<std::unique_ptr<TZQPrintMonitor>> fNotifiers;
  bool fActive = false;
};

}  // namespace kesp
