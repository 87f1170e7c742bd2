/*
 * Maps a CUPS job state with its reasons, plus the printer's state and reasons, onto the
 * JOB_STATUS bits of the printing layer. Printer conditions count only while the job is processing
 * or stopped.
 */
#include "device/jobinfo.h"

#include <algorithm>

namespace kesp {
namespace {

// Exact match; HasPrefix and HasSuffix below test each entry's start or end instead.
bool Has(const std::vector<std::string>& list, const char* what) {
  return std::find(list.begin(), list.end(), what) != list.end();
}

bool HasPrefix(const std::vector<std::string>& list, const char* prefix) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

bool HasSuffix(const std::vector<std::string>& list, const std::string& suffix) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
}

}  // namespace

uint32_t CupsJobStatusBits(int jobState, const std::vector<std::string>& jobReasons,
                           int printerState, const std::vector<std::string>& printerReasons) {
  uint32_t bits = 0;
  // What the printer reports while it is working on (or waiting for) the job.
  auto deviceBits = [&] {
    uint32_t b = 0;
    // Prefix matching also takes suffixed keywords such as "media-empty-warning"; any reason
    // ending in "-error" sets the error bit.
    if (HasPrefix(printerReasons, "media-empty") || HasPrefix(printerReasons, "media-needed"))
      b |= JOB_STATUS_PAPEROUT;
    if (HasPrefix(printerReasons, "offline")) b |= JOB_STATUS_OFFLINE;
    if (HasSuffix(printerReasons, "-error")) b |= JOB_STATUS_ERROR;
    return b;
  };
  switch (jobState) {
    case kCupsJobPending:
      // A pending job can be spooling and paused at once.
      if (Has(jobReasons, "job-incoming")) bits |= JOB_STATUS_SPOOLING;
      if (printerState == 5) bits |= JOB_STATUS_PAUSED;  // queue disabled
      break;
    case kCupsJobHeld:
      // A held job still receiving data counts as spooling, otherwise as paused.
      bits |= Has(jobReasons, "job-incoming") ? JOB_STATUS_SPOOLING : JOB_STATUS_PAUSED;
      break;
    case kCupsJobProcessing:
      bits |= JOB_STATUS_PRINTING | deviceBits();
      break;
    case kCupsJobStopped:
      bits |= JOB_STATUS_PAUSED | deviceBits();
      break;
    case kCupsJobCanceled:
      bits |= JOB_STATUS_DELETING;
      break;
    case kCupsJobAborted:
      bits |= JOB_STATUS_ERROR;
      break;
    case kCupsJobCompleted:
      bits |= JOB_STATUS_PRINTED;
      break;
    // Unknown job states give no bits.
    default:
      break;
  }
  return bits;
}

}  // namespace kesp
