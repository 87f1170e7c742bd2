/*
 * Watches CUPS queues over IPP and hands what it finds to the owning thread. Each TZQPrintMonitor
 * thread connects, reads its queue and a baseline of the jobs already in it, delivers that as a
 * TZQQueueAnswer, then polls every interval and compares each job with its last TJobState to emit
 * reports through Report. TZQPrintersMonitor creates one monitor per printer, gathers the threads'
 * reports and answers under fLock, and replays them in a queued Dispatch where the public handlers
 * run. JobStatusText and JobStatusFromBits map statuses to dialog texts and record bits to
 * statuses.
 */
#include "printing/jobmonitor.h"

#include <QMetaObject>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>

#include "device/jobinfo.h"
#include "device/kespprinter.h"
#include "device/queueinfo.h"

namespace kesp {

std::string JobStatusText(int status) {
  switch (status) {
    case jsNew: return "Druckjob Neu";
    case jsProcessing: return "Druck Processing...";
    case jsPaused: return "Druck angehalten...";
    case jsResumed: return "Druck wiederaufgenommen...";
    case jsCompleted: return "Druck komplett";
    case jsError: return "Fehler beim Drucken aufgetreten";
    case jsOffline: return "Drucker ist offline!";
    case jsPAPEROUT: return "Papier nachlegen!";
    case jsSPOOLING: return "Spooling (Sende Auftrag)...";
    case jsPRINTING: return "Drucke...";
    default: return "";
  }
}

// The checks go in priority order, so a job that is both printing and in error maps to jsPRINTING.
int JobStatusFromBits(uint32_t bits) {
  if (bits & JOB_STATUS_PRINTING) return jsPRINTING;
  if (bits & JOB_STATUS_SPOOLING) return jsSPOOLING;
  if (bits & JOB_STATUS_ERROR) return jsError;
  if (bits & JOB_STATUS_OFFLINE) return jsOffline;
  if (bits & JOB_STATUS_PAPEROUT) return jsPAPEROUT;
  if (bits & JOB_STATUS_PAUSED) return jsPaused;
  if (bits & JOB_STATUS_PRINTED) return jsCompleted;
  return jsNone;  // also JOB_STATUS_DELETING
}

// --- TZQPrintMonitor ----------------------------------------------------------

namespace {

// Requested by each poll and by each lookup of a vanished job; Report reads its fields from these
// attributes.
const std::vector<const char*> kJobAttributes = {
    "job-id",      "job-state",       "job-state-reasons",         "job-name",
    "job-k-octets", "job-impressions", "job-impressions-completed", "job-originating-user-name",
    "job-originating-host-name", "copies"};

}  // namespace

// The public default constructor throws; TKey is private, so the working constructor can be
// reached through CreateMonitor only.
TZQPrintMonitor::TZQPrintMonitor() : Tbc_Thread("TZQPrintMonitor") {
  throw EZQPrinterMonitorError(
      "Do not use this constructor to create instances of TZQPrintMonitor, use the "
      "CreateMonitor method instead!");
}

TZQPrintMonitor::TZQPrintMonitor(TKey, TZQJobInformation info, TZQJobEvent onChangeJob,
                                 std::chrono::milliseconds interval, TZQQueueEvent onQueueAnswer)
    : Tbc_Thread("TZQPrintMonitor"),
      fJobInformation(std::move(info)),
      OnJobChange(std::move(onChangeJob)),
      OnQueueAnswer(std::move(onQueueAnswer)),
      fInterval(interval) {}

// Stops the thread and waits for it, so no report reaches the owner's handlers after the monitor
// is gone.
TZQPrintMonitor::~TZQPrintMonitor() {
  Terminate();
  fSuspended = false;
  WaitFor();
}

std::unique_ptr<TZQPrintMonitor> TZQPrintMonitor::CreateMonitor(int index,
                                                                 TZQJobEvent onChangeJob,
                                                                 std::chrono::milliseconds interval,
                                                                 TZQQueueEvent onQueueAnswer) {
  const auto& list = Printer().Printers();
  // An empty printer list gives the message range 0..-1.
  if (index < 0 || index >= static_cast<int>(list.size())) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "TZQPrintMonitor.CreateMonitor: index %d is out of range. Valid indices are "
                  "%d..%d.",
                  index, 0, static_cast<int>(list.size()) - 1);
    throw EZQPrinterMonitorError(text);
  }
  TZQJobInformation info;
  info.FPrinterIndex = index;
  info.FPrinterName = Printer().PrinterDevice(index).Device;
  std::unique_ptr<TZQPrintMonitor> m(
      new TZQPrintMonitor(TKey{}, std::move(info), std::move(onChangeJob), interval,
                          std::move(onQueueAnswer)));
  // What is in the queue now is the starting point: every job made from
  // here on is new, also when the thread reads the queue later.
  m->fCreatedAt = static_cast<long long>(std::time(nullptr));
  return m;
}

bool TZQPrintMonitor::ReadQueue() {
  TQueueInfo& q = fQueue;
  // Fills the port, server and share fields that every later report carries; the share stays empty
  // for an unshared queue.
  if (!ReadQueueInfo(fJobInformation.FPrinterName, q)) return false;
  fJobInformation.FPrinterPort = q.deviceUri;
  fJobInformation.FPrinterServer = cupsServer();
  fJobInformation.FPrinterShare = q.shared ? q.name : std::string();
  return true;
}

void TZQPrintMonitor::Resume() {
  fSuspended = false;
  // The thread is started by the first Resume only; later calls just clear the pause flag.
  if (!fStarted) {
    fStarted = true;
    Start();
  }
}

void TZQPrintMonitor::Suspend() { fSuspended = true; }

void TZQPrintMonitor::Report(int status, ipp_t* job) {
  TZQJobInformation& i = fJobInformation;
  i.FStatus = status;
  // jsNone only records the status and leaves the previous job's fields in place.
  if (status == jsNone) return;
  i.FJobID = cupsx::Integer(job, "job-id");
  i.FComputer = cupsx::String(job, "job-originating-host-name");
  i.FUser = cupsx::String(job, "job-originating-user-name");
  i.FCopies = static_cast<uint32_t>(std::max(0, cupsx::Integer(job, "copies", 1)));
  i.FDocument = cupsx::String(job, "job-name");
  i.FTotalPages = static_cast<uint32_t>(std::max(0, cupsx::Integer(job, "job-impressions")));
  i.FPages = static_cast<uint32_t>(std::max(0, cupsx::Integer(job, "job-impressions-completed")));
  // job-k-octets counts kilobytes, so 3 becomes 3072 bytes; JobNotification compares FBytesPrinted
  // with this total to judge a job complete.
  i.FTotalbytes = static_cast<uint32_t>(std::max(0, cupsx::Integer(job, "job-k-octets"))) * 1024u;
  // CUPS counts a job as completed once the device took all its data.
  i.FBytesPrinted = cupsx::Integer(job, "job-state") == kCupsJobCompleted ? i.FTotalbytes : 0;
  // Handler exceptions are swallowed so that a failing handler does not end the thread.
  if (OnJobChange) {
    try {
      OnJobChange(i);
    } catch (...) {
    }
  }
}

bool TZQPrintMonitor::Baseline(int& waiting) {
  // Asks for all jobs, finished ones included, to count the waiting jobs and to seed fJobs and
  // fMaxSeen.
  ipp_t* req = cupsx::NewRequest(IPP_OP_GET_JOBS, cupsx::PrinterUri(fJobInformation.FPrinterName));
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
  cupsx::AddRequestedAttributes(req, {"job-id", "job-state", "job-state-reasons", "job-k-octets",
                                      "job-impressions-completed", "time-at-creation"});
  cupsx::IppPtr resp = cupsx::DoRequest(fHttp.get(), req);
  if (!resp || ippGetStatusCode(resp.get()) > IPP_STATUS_OK_CONFLICTING) return false;
  const TQueueInfo& q = fQueue;  // read just before by ReadQueue
  waiting = 0;
  for (auto& job : cupsx::Groups(resp.get(), IPP_TAG_JOB)) {
    // The waiting count is taken before the creation-time filter, so it includes jobs made after
    // the monitor was created.
    if (!CupsJobFinished(cupsx::Integer(job.get(), "job-state"))) ++waiting;
    // made since the monitor was created: left for the first poll to report as new
    if (cupsx::Integer(job.get(), "time-at-creation") >= fCreatedAt) continue;
    int id = cupsx::Integer(job.get(), "job-id");
    // fMaxSeen also rises for finished jobs, so an old finished job is never reported as new by a
    // later poll.
    fMaxSeen = std::max(fMaxSeen, id);
    int state = cupsx::Integer(job.get(), "job-state");
    if (CupsJobFinished(state)) continue;
    TJobState s;
    s.state = state;
    s.bits = CupsJobStatusBits(state, cupsx::Strings(job.get(), "job-state-reasons"), q.state,
                               q.stateReasons);
    s.kOctets = cupsx::Integer(job.get(), "job-k-octets");
    s.pages = cupsx::Integer(job.get(), "job-impressions-completed");
    fJobs[id] = s;
  }
  return true;
}

void TZQPrintMonitor::Poll() {
  const std::string& queue = fJobInformation.FPrinterName;
  // The queue's own state decides about paused, offline and paper-out jobs.
  int printerState = 3;
  std::vector<std::string> printerReasons;
  {
    ipp_t* req = cupsx::NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, cupsx::PrinterUri(queue));
    cupsx::AddRequestedAttributes(req, {"printer-state", "printer-state-reasons"});
    cupsx::IppPtr resp = cupsx::DoRequest(fHttp.get(), req);
    // If the printer cannot be read, the whole poll is skipped and the next interval tries again.
    if (!resp || ippGetStatusCode(resp.get()) > IPP_STATUS_OK_CONFLICTING) return;
    printerState = cupsx::Integer(resp.get(), "printer-state", 3);
    printerReasons = cupsx::Strings(resp.get(), "printer-state-reasons");
  }
  // Starts the job list at the lowest id still followed, or just past the highest id seen: with
  // fJobs {12, 15} and fMaxSeen 20 it asks from 12.
  int first = fMaxSeen + 1;
  if (!fJobs.empty()) first = std::min(first, fJobs.begin()->first);
  ipp_t* req = cupsx::NewRequest(IPP_OP_GET_JOBS, cupsx::PrinterUri(queue));
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
  ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-job-id", first);
  cupsx::AddRequestedAttributes(req, kJobAttributes);
  cupsx::IppPtr resp = cupsx::DoRequest(fHttp.get(), req);
  if (!resp || ippGetStatusCode(resp.get()) > IPP_STATUS_OK_CONFLICTING) return;
  auto jobs = cupsx::Groups(resp.get(), IPP_TAG_JOB);
  // Sorting by id makes fMaxSeen rise in order; unsorted, job 22 before job 21 would lift fMaxSeen
  // past 21 and job 21 would be skipped as unknown.
  std::sort(jobs.begin(), jobs.end(), [](const cupsx::IppPtr& a, const cupsx::IppPtr& b) {
    return cupsx::Integer(a.get(), "job-id") < cupsx::Integer(b.get(), "job-id");
  });
  std::set<int> present;
  for (auto& holder : jobs) {
    if (Terminated()) return;
    ipp_t* job = holder.get();
    int id = cupsx::Integer(job, "job-id");
    present.insert(id);
    TJobState now;
    now.state = cupsx::Integer(job, "job-state");
    now.bits = CupsJobStatusBits(now.state, cupsx::Strings(job, "job-state-reasons"),
                                 printerState, printerReasons);
    now.kOctets = cupsx::Integer(job, "job-k-octets");
    now.pages = cupsx::Integer(job, "job-impressions-completed");
    bool finished = CupsJobFinished(now.state);
    auto it = fJobs.find(id);
    // A new job gets jsNew, then its current status, then jsDeleted if it has already finished, so
    // a short job still yields all three reports within one poll.
    if (id > fMaxSeen) {
      fMaxSeen = id;
      Report(jsNew, job);
      Report(JobStatusFromBits(now.bits), job);
      if (finished)
        Report(jsDeleted, job);
      else
        fJobs[id] = now;
      continue;
    }
    if (it == fJobs.end()) continue;  // a job that had left the queue before
    const TJobState before = it->second;
    // More data spooled for an unfinished job gives jsProcessing ahead of any status report.
    if (now.kOctets > before.kOctets && !finished) Report(jsProcessing, job);
    // A status report follows only when state, bits or page count differ; an unchanged job reports
    // nothing.
    if (now.bits != before.bits || now.pages != before.pages || now.state != before.state)
      Report(JobStatusFromBits(now.bits), job);
    if (finished) {
      Report(jsDeleted, job);
      fJobs.erase(it);
    } else {
      it->second = now;
    }
  }
  // Followed jobs that are gone from the job list: CUPS is asked for the
  // job itself (it may still know a completed job); only a job whose end it
  // cannot tell is reported deleted without a final state.
  for (auto it = fJobs.begin(); it != fJobs.end();) {
    if (present.count(it->first)) {
      ++it;
      continue;
    }
    if (Terminated()) return;
    ipp_t* ask = cupsx::NewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(ask, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, cupsx::JobUri(it->first).c_str());
    cupsx::AddRequestedAttributes(ask, kJobAttributes);
    cupsx::IppPtr known = cupsx::DoRequest(fHttp.get(), ask);
    // Only a finished state found through the job's URI gives a final status; an unfinished or
    // unanswered lookup falls through to the unknown end below.
    if (known && ippGetStatusCode(known.get()) <= IPP_STATUS_OK_CONFLICTING &&
        CupsJobFinished(cupsx::Integer(known.get(), "job-state"))) {
      const int state = cupsx::Integer(known.get(), "job-state");
      Report(JobStatusFromBits(CupsJobStatusBits(state, cupsx::Strings(known.get(), "job-state-reasons"),
                                                 printerState, printerReasons)),
             known.get());
      Report(jsDeleted, known.get());
      it = fJobs.erase(it);
      continue;
    }
    // Carries only the job id and the last kept size and page count, so Report has those for the
    // final report.
    cupsx::IppPtr gone(ippNew());
    ippAddInteger(gone.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", it->first);
    ippAddInteger(gone.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, "job-k-octets", it->second.kOctets);
    ippAddInteger(gone.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, "job-impressions-completed",
                  it->second.pages);
    // Set for this one report only and cleared right after, so later reports never carry it.
    fJobInformation.FEndUnknown = true;
    Report(jsDeleted, gone.get());
    fJobInformation.FEndUnknown = false;
    it = fJobs.erase(it);
  }
}

void TZQPrintMonitor::Execute() {
  fRunning = true;
  // All IPP traffic of this monitor uses this one connection, opened and released on the thread.
  fHttp = cupsx::Connect();
  // The queue and its jobs are read here, not on the thread that opens the
  // dialog: many or slow queues do not hold it up.
  TZQQueueAnswer answer;
  answer.FPrinterIndex = fJobInformation.FPrinterIndex;
  answer.FPrinterName = fJobInformation.FPrinterName;
  // Short-circuits: no connection skips ReadQueue, and a failed ReadQueue skips Baseline; FQueue
  // is copied only when both succeed.
  answer.FAnswered = fHttp && ReadQueue() && Baseline(answer.FJobCount);
  if (answer.FAnswered) answer.FQueue = fQueue;
  if (OnQueueAnswer) {
    try {
      OnQueueAnswer(answer);
    } catch (...) {
    }
  }
  if (!answer.FAnswered) {
    // A queue that did not answer ends the thread at once, with Running reporting false.
    fHttp.reset();
    fRunning = false;
    return;
  }
  while (!Terminated()) {
    // While suspended the loop sleeps in 50 ms steps, so Resume and Terminate take effect shortly.
    if (fSuspended) {
      SleepFor(std::chrono::milliseconds(50));
      continue;
    }
    try {
      Poll();
    } catch (...) {
      // a failed poll is tried again next time
    }
    SleepFor(fInterval);
  }
  fHttp.reset();
  fRunning = false;
}

// --- TZQPrintersMonitor -------------------------------------------------------

TZQPrintersMonitor::TZQPrintersMonitor(QObject* owner, std::chrono::milliseconds interval)
    : QObject(owner) {
  // If the printer list cannot be read, the component keeps no monitors.
  size_t count = 0;
  try {
    count = Printer().Printers().size();
  } catch (...) {
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    try {
      fNotifiers.push_back(TZQPrintMonitor::CreateMonitor(
          static_cast<int>(i), [this](TZQJobInformation& info) { InternalJobChange(info); },
          interval, [this](const TZQQueueAnswer& a) { InternalQueueAnswer(a); }));
    } catch (...) {
      // a printer that cannot be read gets no monitor
    }
  }
}

TZQPrintersMonitor::~TZQPrintersMonitor() {
  // The threads are joined before the lists are cleared, so no monitor can add to them meanwhile.
  fNotifiers.clear();  // stops and joins every thread
  std::lock_guard<std::mutex> lock(fLock);
  fPendingNotifications.clear();
  fPendingAnswers.clear();
}

void TZQPrintersMonitor::SetActive(bool active) {
  // Monitors are created suspended; activating is what starts their threads, since Resume starts a
  // thread on first use.
  fActive = active;
  for (auto& m : fNotifiers) {
    if (active)
      m->Resume();
    else
      m->Suspend();
  }
}

void TZQPrintersMonitor::InternalJobChange(TZQJobInformation& info) {
  {
    std::lock_guard<std::mutex> lock(fLock);
    // A copy is queued because the monitor thread reuses its one TZQJobInformation for every
    // report.
    fPendingNotifications.push_back(info.Clone());
  }
  // Each report posts its own Dispatch; one call may drain several reports, and later calls then
  // find the lists empty.
  QMetaObject::invokeMethod(this, [this] { Dispatch(); }, Qt::QueuedConnection);
}

void TZQPrintersMonitor::InternalQueueAnswer(const TZQQueueAnswer& answer) {
  {
    std::lock_guard<std::mutex> lock(fLock);
    fPendingAnswers.push_back(answer);
  }
  QMetaObject::invokeMethod(this, [this] { Dispatch(); }, Qt::QueuedConnection);
}

const TZQQueueAnswer* TZQPrintersMonitor::QueueAnswer(const std::string& printerName) const {
  auto it = fAnswers.find(printerName);
  return it == fAnswers.end() ? nullptr : &it->second;
}

void TZQPrintersMonitor::Dispatch() {
  std::vector<std::unique_ptr<TZQJobInformation>> pending;
  std::vector<TZQQueueAnswer> answers;
  {
    std::lock_guard<std::mutex> lock(fLock);
    // Swapping under the lock takes the pending lists over, so handlers run without holding fLock
    // while threads keep adding.
    pending.swap(fPendingNotifications);
    answers.swap(fPendingAnswers);
  }
  // Within one Dispatch answers are handled before job reports, so a queue's answer precedes
  // reports gathered in the same batch.
  for (TZQQueueAnswer& a : answers) {
    // A later answer for the same printer replaces the earlier one; the handler gets the kept
    // copy, the one QueueAnswer returns.
    const TZQQueueAnswer& kept = fAnswers[a.FPrinterName] = std::move(a);
    try {
      if (OnQueueAnswer) OnQueueAnswer(kept);
    } catch (...) {
    }
  }
  for (auto& info : pending) {
    try {
      if (info->FStatus == jsNew && OnNewJob) OnNewJob(*info);
      if (info->FStatus == jsCompleted && OnJobComplete) OnJobComplete(*info);
      if (OnJobChange) OnJobChange(*info);
    } catch (...) {
      // a failing handler does not stop the other reports
    }
  }
}

}  // namespace kesp
