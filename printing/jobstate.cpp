/*
 * Asks the CUPS scheduler for one job's attributes with a single Get-Job-Attributes request and
 * copies four of them into a TCupsJobState; every failure returns the default-constructed result.
 */
#include "printing/jobstate.h"

#include "device/cups_ipp.h"

namespace kesp {

TCupsJobState ReadCupsJobState(int jobId) {
  TCupsJobState s;
  // A non-positive id is never sent to the scheduler.
  if (jobId <= 0) return s;
  auto http = cupsx::Connect();
  if (!http) return s;
  ipp_t* req = cupsx::NewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
               cupsx::JobUri(jobId).c_str());
  cupsx::AddRequestedAttributes(req, {"job-state", "job-state-reasons",
                                      "job-printer-state-message", "job-impressions-completed"});
  cupsx::IppPtr resp = cupsx::DoRequest(http.get(), req);
  // Any status above IPP_STATUS_OK_CONFLICTING is outside the successful range and leaves the
  // result at its defaults.
  if (!resp || ippGetStatusCode(resp.get()) > IPP_STATUS_OK_CONFLICTING) return s;
  s.state = cupsx::Integer(resp.get(), "job-state");
  s.reasons = cupsx::Strings(resp.get(), "job-state-reasons");
  s.message = cupsx::String(resp.get(), "job-printer-state-message");
  s.impressionsCompleted = cupsx::Integer(resp.get(), "job-impressions-completed");
  return s;
}

}  // namespace kesp
