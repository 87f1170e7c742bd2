#pragma once
// The spooler's record of one job, as the print dialog and the job monitor
// read it, and the job status bits derived from the CUPS job state.
#include <cstdint>
#include <string>
#include <vector>

namespace kesp {

// Job status bits of a job record.
enum : uint32_t {
  JOB_STATUS_PAUSED = 0x0001,
  JOB_STATUS_ERROR = 0x0002,
  JOB_STATUS_DELETING = 0x0004,
  JOB_STATUS_SPOOLING = 0x0008,
  JOB_STATUS_PRINTING = 0x0010,
  JOB_STATUS_OFFLINE = 0x0020,
  JOB_STATUS_PAPEROUT = 0x0040,
  JOB_STATUS_PRINTED = 0x0080,
  JOB_STATUS_DELETED = 0x0100,
  JOB_STATUS_BLOCKED_DEVQ = 0x0200,
  JOB_STATUS_USER_INTERVENTION = 0x0400,
};

// Job id of the record that stands for "no record".
constexpr int32_t kNoJobRecord = 2147483647;

// CUPS job states (job-state).
enum : int {
  kCupsJobPending = 3,
  kCupsJobHeld = 4,
  kCupsJobProcessing = 5,
  kCupsJobStopped = 6,
  kCupsJobCanceled = 7,
  kCupsJobAborted = 8,
  kCupsJobCompleted = 9,
};

struct TJobInfo {
  int32_t JobId = kNoJobRecord;
  std::string PrinterName;
  std::string MachineName;
  std::string UserName;
  std::string Document;
  std::string NotifyName;
  std::string Datatype;
  std::string Parameters;   // the job's options, "name=value" separated by blanks
  std::string DriverName;
  std::string StatusText;   // the spooler's status message
  uint32_t Status = 0;      // JOB_STATUS_* bits
  uint32_t Priority = 0;
  uint32_t Position = 0;    // 1-based place among the waiting jobs of the queue
  uint32_t TotalPages = 0;
  uint32_t Size = 0;        // bytes spooled
  uint32_t PagesPrinted = 0;
  int64_t Submitted = 0;    // seconds since 1970
  // CUPS view of the same record
  int CupsState = 0;
  std::vector<std::string> JobReasons;

  bool IsNull() const { return JobId == kNoJobRecord; }
};

// Status bits for a CUPS job state, its job-state-reasons, and the printer's
// state (printer-state, 5 = stopped) and printer-state-reasons.
uint32_t CupsJobStatusBits(int jobState, const std::vector<std::string>& jobReasons,
                           int printerState, const std::vector<std::string>& printerReasons);

// A job has left the queue (cancelled, aborted or completed).
inline bool CupsJobFinished(int jobState) { return jobState >= kCupsJobCanceled; }

}  // namespace kesp
