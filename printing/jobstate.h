#pragma once
// The scheduler's last word on a job: its job-state from Get-Job-Attributes,
// also after the job has left the queue (as long as CUPS keeps its history).
#include <string>
#include <vector>

namespace kesp {

struct TCupsJobState {
  int state = 0;  // kCupsJob* (jobinfo.h); 0 when the scheduler knows no such job
  std::vector<std::string> reasons;
  std::string message;  // job-printer-state-message
  int impressionsCompleted = 0;
};

TCupsJobState ReadCupsJobState(int jobId);

}  // namespace kesp
