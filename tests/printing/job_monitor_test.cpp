// The job monitor and the dialog's following of a job, against cupsd.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <map>

#include "common/userio.h"
#include "printing/jobfollow.h"
#include "printing/jobmonitor.h"
#include "device/kespprinter.h"
#include "device/paper.h"
#include "tests/printing/cups_fixture.h"

namespace kesp {
namespace {

using namespace std::chrono_literals;
using test::TCupsTestQueue;
using test::TJetDirectListener;

// Follows real jobs through cupsd: each test makes a queue whose device is a TJetDirectListener
// that collects what the queue sends, spools pages through the process-wide printer object and
// waits for the dialog's follower to decide. Start wires one handler into the monitor's OnNewJob,
// OnJobComplete and OnJobChange, so every report reaches TPrintJobFollow::JobNotification, while
// statuses of the followed job on the selected queue are also kept in order in seen. ProcessEvents
// pumps the Qt event queue for at most 50 ms and is the callback handed to follow.Monitor. Further
// tests cover cancelling, the missing-record countdown, per-queue answers and the monitor threads.
void ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

class JobMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why = test::EnsureCupsd();
    ASSERT_TRUE(why.empty()) << why;
    test::EnsureGuiApp();
  }
  // The monitor is declared first and so destroyed last; resetting it here stops its callbacks,
  // which use follow and seen, before those members go.
  void TearDown() override { monitor.reset(); }

  // Selects q on the process-wide printer object (the dialog works with it)
  // and starts the monitor with the dialog's handler.
  void Start(const TCupsTestQueue& q) {
    ASSERT_TRUE(q.Ok()) << q.Error();
    Printer().Refresh();
    int idx = Printer().IndexOf(q.Name());
    ASSERT_GE(idx, 0);
    // JobNotification compares report indices with this selection, and the ours filter reads it
    // too.
    Printer().SetPrinterIndex(idx);
    monitor = std::make_unique<TZQPrintersMonitor>(nullptr, 100ms);
    // other test processes print on their own queues at the same time
    auto ours = [this](const TZQJobInformation& info) {
      // Both values are read when a report arrives, so the filter follows the ThisJobID a test
      // assigns after PrintPages returns.
      return info.FPrinterIndex == Printer().PrinterIndex() && info.FJobID == follow.ThisJobID;
    };
    auto handler = [this, ours](TZQJobInformation& info) {
      if (ours(info)) seen.push_back(info.FStatus);
      // Every report is forwarded, not only ours; JobNotification drops other jobs and queues on
      // its own.
      follow.JobNotification(info);
    };
    monitor->OnNewJob = [this, handler, ours](TZQJobInformation& i) {
      if (ours(i)) ++newJobs;
      handler(i);
    };
    monitor->OnJobComplete = [this, handler, ours](TZQJobInformation& i) {
      if (ours(i)) ++completed;
      handler(i);
    };
    monitor->OnJobChange = handler;
    monitor->SetActive(true);
    ASSERT_GE(monitor->MonitorCount(), 1u);
  }

  // Spools pages (A4 portrait and A4 landscape in turn) as one job.
  int PrintPages(int pages, const std::string& title) {
    TKespPrinter& p = Printer();
    p.SetTitle(title);
    p.BeginDoc_1();
    p.StartDoc_1();
    for (int i = 0; i < pages; ++i) {
      // Odd pages are landscape, so the job mixes orientations.
      p.SetOrientationEx(i % 2 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
      p.NewPage_1();
      // The follower's page total grows with each page; a complete result is measured against it.
      follow.fTotalPages++;
      // Drawing is skipped when there is no canvas; the page is still ended.
      if (QPainter* c = p.Canvas()) {
        c->fillRect(50, 50, 400, 100, Qt::black);
        c->drawText(60, 300, QString("Seite %1").arg(i + 1));
      }
      p.EndPage_1();
    }
    // The ID is read before EndDoc_1 finishes the job.
    int id = p.JobID();
    p.EndDoc_1();
    return id;
  }

  std::unique_ptr<TZQPrintersMonitor> monitor;
  TPrintJobFollow follow;
  std::vector<int> seen;
  int newJobs = 0;
  int completed = 0;
};

TEST_F(JobMonitor, PdfJobOnDriverQueueEndsAsPrinted) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::GenericPcl, "kpcl", l.Uri());
  Start(q);
  CapturingUserIO io;
  ScopedUI scoped(&io);
  follow.ThisJobID = PrintPages(3, "Rechnungen");
  ASSERT_GT(follow.ThisJobID, 0);
  follow.Monitor(ProcessEvents, 20ms);
  // ghostscript may take a moment; the monitor's last reports may still be queued
  test::WaitUntil([&] { return follow.fResultStatus != -1; }, 60s);
  EXPECT_EQ(follow.fResultStatus, 1);
  EXPECT_EQ(follow.View.status, "Druck komplett");
  EXPECT_TRUE(follow.fWasCompleted);
  // The streamed text is only evaluated when the expectation fails, that is when there is a
  // message to show.
  EXPECT_TRUE(io.messages.empty()) << io.messages[0].text;
  EXPECT_EQ(newJobs, 1);
  EXPECT_EQ(completed, 1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), jsNew);
  EXPECT_EQ(seen.back(), jsDeleted);
  // the filters turned our PDF into PCL for the printer: one job, three pages
  ASSERT_TRUE(l.WaitForJobs(1, 60s));
  const std::string pcl = l.Jobs()[0];
  // The literal is split because \x1BE would be read as one hex escape; ESC E is the PCL reset.
  EXPECT_NE(pcl.find("\x1B" "E"), std::string::npos);
  size_t pages = 0;
  // Each form feed ends a page; there must be at least one per spooled page.
  for (char c : pcl) pages += c == '\f';
  EXPECT_GE(pages, 3u);
}

TEST_F(JobMonitor, RawJobIsFollowedFromNewToDeleted) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "kraw", l.Uri());
  Start(q);
  follow.ThisJobID = PrintPages(2, "Roh");
  // Without follow.Monitor the result is decided by the monitor's reports alone.
  ASSERT_TRUE(test::WaitUntil([&] { return follow.fResultStatus != -1; }, 30s));
  EXPECT_EQ(follow.fResultStatus, 1);
  EXPECT_EQ(follow.View.status, "Druck komplett");
  // reports in order: new ... printed ... deleted
  auto printed = std::find(seen.begin(), seen.end(), jsCompleted);
  EXPECT_EQ(seen.front(), jsNew);
  EXPECT_NE(printed, seen.end());
  EXPECT_EQ(seen.back(), jsDeleted);
  EXPECT_TRUE(l.WaitForJobs(1, 10s));
}

TEST_F(JobMonitor, JobOnDisabledQueueIsPausedUntilCancelled) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "kraw", l.Uri());
  // A disabled queue keeps the job, which the status table maps to paused.
  ASSERT_TRUE(q.Disable());
  Start(q);
  CapturingUserIO io;
  ScopedUI scoped(&io);
  follow.ThisJobID = PrintPages(1, "Wartet");
  ASSERT_TRUE(test::WaitUntil([&] { return follow.View.status == "Druck angehalten..."; }, 10s))
      << follow.View.status;
  EXPECT_EQ(follow.fResultStatus, -1);
  // the record is there and shows the job
  EXPECT_TRUE(follow.ShowJobRecord());
  EXPECT_EQ(follow.fUnknownCounter, 0);
  EXPECT_EQ(follow.View.totalPages, "1");
  EXPECT_NE(follow.View.infoValues.find("Wartet"), std::string::npos);
  // the dialog's cancel deletes the queued job; no message box for a cancel by the user
  io.answers = {MsgResult::Yes};
  follow.CancelPressed();
  EXPECT_TRUE(follow.fPrintCancel);
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].text, "Wollen Sie den Druck wirklich abbrechen?");
  EXPECT_EQ(io.messages[0].type, MsgType::Warning);
  ASSERT_TRUE(test::WaitUntil([&] { return follow.fResultStatus != -1; }, 10s));
  EXPECT_EQ(follow.fResultStatus, 3);
  EXPECT_EQ(follow.View.status, "Der Druckauftrag wurde abgebrochen!");
  // Still only the question: a cancel by the user raises no error box.
  EXPECT_EQ(io.messages.size(), 1u);
  EXPECT_TRUE(Printer().JobInfo(follow.ThisJobID).IsNull());
  // The disabled queue never sent anything to the device.
  EXPECT_EQ(l.JobCount(), 0u);
}

TEST_F(JobMonitor, FivePollsWithoutRecordEndTheMonitoring) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "kraw", l.Uri());
  ASSERT_TRUE(q.Disable());
  Start(q);
  follow.ThisJobID = PrintPages(1, "Verschwindet");
  ASSERT_TRUE(test::WaitUntil([&] { return !Printer().JobInfo(follow.ThisJobID).IsNull(); }, 5s));
  // the job is removed behind the dialog's back and its report never handled
  monitor->SetActive(false);
  ASSERT_EQ(test::Run("cancel", {"-x", std::to_string(follow.ThisJobID)}), 0);
  // No event callback and a 5 ms step.
  follow.Monitor(nullptr, 5ms);
  EXPECT_TRUE(follow.CancelSpy);
  EXPECT_EQ(follow.fResultStatus, -1);
  // After five misses the panel shows the access text in the page total, the last countdown step
  // and a warning, and cancel is disabled.
  EXPECT_EQ(follow.fUnknownCounter, 5);
  EXPECT_EQ(follow.View.totalPages,
            "Zugriff auf Druckauftrag " + std::to_string(follow.ThisJobID) + " verweigert");
  EXPECT_EQ(follow.View.pagesPrinted, "Überwachung wird in 1 Sek. geschlossen");
  EXPECT_TRUE(follow.View.warning);
  EXPECT_FALSE(follow.View.cancelEnabled);
}

TEST_F(JobMonitor, CancelOfAJobThatCannotBeDeletedSaysSo) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "kraw", l.Uri());
  Start(q);
  CapturingUserIO io;
  ScopedUI scoped(&io);
  // An ID the scheduler does not know, so the delete after Yes fails: messages[0] is the question,
  // messages[1] the error, and fPrintCancel stays false.
  follow.ThisJobID = 999999;  // no such job
  io.answers = {MsgResult::Yes};
  follow.CancelPressed();
  EXPECT_FALSE(follow.fPrintCancel);
  ASSERT_EQ(io.messages.size(), 2u);
  EXPECT_EQ(io.messages[1].type, MsgType::Error);
  EXPECT_EQ(io.messages[1].text,
            "Der Druckauftrag konnte nicht gelöscht werden. Ggf. liegt nicht das Recht vor, "
            "Druckaufträge abzubrechen!");
  // "No" leaves everything as it is
  io.Clear();
  // Answering No: only the question is shown and nothing is deleted.
  io.answers = {MsgResult::No};
  follow.CancelPressed();
  EXPECT_FALSE(follow.fPrintCancel);
  EXPECT_EQ(io.messages.size(), 1u);
}

// Every monitor thread reads its own queue and hands the answer to the
// owning thread; a queue the scheduler does not know answers as such and
// holds up none of the others.
TEST_F(JobMonitor, EachQueueAnswersFromItsThreadIntoTheOwningThread) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "kans", l.Uri());
  // This queue is made and removed again after Refresh, so the printer list still names it while
  // cupsd no longer knows it.
  auto gone = std::make_unique<TCupsTestQueue>(TCupsTestQueue::Raw, "kansgone", l.Uri());
  ASSERT_TRUE(q.Ok() && gone->Ok()) << q.Error() << gone->Error();
  ASSERT_TRUE(q.Disable());
  Printer().Refresh();
  ASSERT_GE(Printer().IndexOf(gone->Name()), 0);  // the list is read while the queue still exists
  const std::string goneName = gone->Name();
  gone.reset();
  monitor = std::make_unique<TZQPrintersMonitor>(nullptr, 100ms);
  std::map<std::string, TZQQueueAnswer> answers;
  bool offThread = false;
  // Runs for each answer; offThread records whether any call came on a thread other than the
  // application's.
  monitor->OnQueueAnswer = [&](const TZQQueueAnswer& a) {
    offThread = offThread || QThread::currentThread() != QCoreApplication::instance()->thread();
    answers[a.FPrinterName] = a;
  };
  monitor->SetActive(true);
  EXPECT_TRUE(answers.empty());  // nothing is asked on this thread
  ASSERT_TRUE(test::WaitUntil([&] { return answers.count(q.Name()) && answers.count(goneName); }, 20s));
  EXPECT_FALSE(offThread);
  const TZQQueueAnswer& a = answers[q.Name()];
  EXPECT_TRUE(a.FAnswered);
  EXPECT_EQ(a.FPrinterIndex, Printer().IndexOf(q.Name()));
  EXPECT_EQ(a.FQueue.name, q.Name());
  EXPECT_TRUE(a.FQueue.raw);
  // Queue state 5 is stopped, from the Disable above; the disabled queue holds no job.
  EXPECT_EQ(a.FQueue.state, 5);  // stopped
  EXPECT_EQ(a.FJobCount, 0);
  // The removed queue still gets an answer, marked as not answered.
  EXPECT_FALSE(answers[goneName].FAnswered);
  // QueueAnswer keeps the last answer by queue name and gives nullptr for a name it has none for.
  const TZQQueueAnswer* kept = monitor->QueueAnswer(q.Name());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->FQueue.state, 5);
  EXPECT_EQ(monitor->QueueAnswer("kein-solcher-drucker"), nullptr);
}

TEST_F(JobMonitor, MonitorsAreThreadsOfTheirOwn) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "kraw", l.Uri());
  size_t before = Tbc_Thread::ThreadCount();
  Start(q);
  // Start adds one thread per monitor, and resetting the monitor ends them all.
  EXPECT_EQ(Tbc_Thread::ThreadCount(), before + monitor->MonitorCount());
  auto names = Tbc_Thread::ThreadNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "ZQPrintMonitor"), names.end());
  monitor.reset();
  EXPECT_EQ(Tbc_Thread::ThreadCount(), before);
  try {
    // The plain constructor throws; monitors are made through CreateMonitor.
    TZQPrintMonitor direct;
    ADD_FAILURE();
  } catch (const EZQPrinterMonitorError& e) {
    EXPECT_STREQ(e.what(),
                 "Do not use this constructor to create instances of TZQPrintMonitor, use the "
                 "CreateMonitor method instead!");
  }
  int count = static_cast<int>(Printer().Printers().size());
  try {
    // An index equal to the printer count is one past the end; the message names the valid range
    // 0..count-1.
    TZQPrintMonitor::CreateMonitor(count, nullptr);
    ADD_FAILURE();
  } catch (const EZQPrinterMonitorError& e) {
    EXPECT_EQ(std::string(e.what()), "TZQPrintMonitor.CreateMonitor: index " +
                                         std::to_string(count) +
                                         " is out of range. Valid indices are 0.." +
                                         std::to_string(count - 1) + ".");
  }
}

}  // namespace
}  // namespace kesp
