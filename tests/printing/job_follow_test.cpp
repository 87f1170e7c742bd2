// The dialog's reaction to job reports, the status mapping and the number
// formats of the status panel.
#include <gtest/gtest.h>

#include "common/userio.h"
#include "printing/jobfollow.h"
#include "device/jobinfo.h"
#include "device/kespprinter.h"
#include "tests/printing/cups_fixture.h"

namespace kesp {
namespace {

// Checks how job reports become the print dialog's state. Three tests need no scheduler: a table
// runs CUPS job and printer states through CupsJobStatusBits and JobStatusFromBits, the status
// texts are compared by index, and the size and number formats are probed at their boundaries. The
// JobFollow fixture needs a running cupsd and a raw test queue, which it selects on the
// process-wide printer object. It then hands hand-built TZQJobInformation reports to
// TPrintJobFollow::JobNotification and checks View, fResultStatus and the messages a
// CapturingUserIO collects; fResultStatus stays -1 while undecided and ends as 1 printed, 0
// incomplete or 3 aborted.
TEST(JobStatus, CupsStatesGiveTheStatusOfTheTable) {
  // Shared reason lists: a pending or held job with job-incoming counts as spooling, the same
  // pending job without it as no status.
  const std::vector<std::string> none, incoming = {"job-incoming"};
  struct Case {
    int jobState;
    std::vector<std::string> jobReasons;
    int printerState;
    std::vector<std::string> printerReasons;
    int status;
  } cases[] = {
      {kCupsJobPending, none, 3, {"none"}, jsNone},
      {kCupsJobPending, incoming, 3, {"none"}, jsSPOOLING},
      {kCupsJobHeld, incoming, 3, {"none"}, jsSPOOLING},
      {kCupsJobPending, none, 5, {"paused"}, jsPaused},  // disabled queue
      {kCupsJobHeld, {"job-hold-until-specified"}, 3, {"none"}, jsPaused},
      {kCupsJobProcessing, {"job-printing"}, 4, {"none"}, jsPRINTING},
      {kCupsJobProcessing, none, 4, {"media-empty-error"}, jsPRINTING},  // printing wins
      {kCupsJobStopped, none, 5, {"media-empty-error"}, jsError},
      {kCupsJobStopped, none, 5, {"media-needed"}, jsPAPEROUT},
      {kCupsJobStopped, none, 5, {"offline-report"}, jsOffline},
      {kCupsJobStopped, none, 5, {"none"}, jsPaused},
      {kCupsJobCanceled, none, 3, {"none"}, jsNone},  // deleting
      {kCupsJobAborted, none, 3, {"none"}, jsError},
      {kCupsJobCompleted, {"job-completed-successfully"}, 3, {"none"}, jsCompleted},
  };
  // Each row goes from CUPS values to status bits and from bits to the dialog's status; the
  // failure note names only the job state, which several rows share.
  for (const auto& c : cases) {
    uint32_t bits = CupsJobStatusBits(c.jobState, c.jobReasons, c.printerState, c.printerReasons);
    EXPECT_EQ(JobStatusFromBits(bits), c.status) << "state " << c.jobState;
  }
  // Bit combinations without CUPS: printed together with deleting still reads as completed, and
  // paper-out outranks paused.
  EXPECT_EQ(JobStatusFromBits(JOB_STATUS_PRINTED | JOB_STATUS_DELETING), jsCompleted);
  EXPECT_EQ(JobStatusFromBits(JOB_STATUS_PAUSED | JOB_STATUS_PAPEROUT), jsPAPEROUT);
}

TEST(JobStatus, Texts) {
  // Indexed by status number; 0, 5 and 12 have no text.
  const char* texts[] = {"",
                         "Druckjob Neu",
                         "Druck Processing...",
                         "Druck angehalten...",
                         "Druck wiederaufgenommen...",
                         "",
                         "Druck komplett",
                         "Fehler beim Drucken aufgetreten",
                         "Drucker ist offline!",
                         "Papier nachlegen!",
                         "Spooling (Sende Auftrag)...",
                         "Drucke...",
                         ""};
  for (int s = 0; s <= 12; ++s) EXPECT_EQ(JobStatusText(s), texts[s]) << s;
}

TEST(JobStatus, SpoolSizeAndNumbers) {
  EXPECT_EQ(FormatSpoolSize(0), "0 Byte");
  EXPECT_EQ(FormatSpoolSize(4999), "4.999 Byte");
  // Up to 5000 inclusive the size stays in bytes with a dot as thousands separator; one byte more
  // switches to KB: 5001 / 1024 = 4.88, shown as 4,9.
  EXPECT_EQ(FormatSpoolSize(5000), "5.000 Byte");
  EXPECT_EQ(FormatSpoolSize(5001), "4,9 KB");
  EXPECT_EQ(FormatSpoolSize(10u * 1024 * 1024), "10,0 MB");
  // The largest 32-bit value, 4095.999... MB, still prints in MB, rounded to 4.096,0.
  EXPECT_EQ(FormatSpoolSize(4294967295u), "4.096,0 MB");
  // The argument holds more than 32 bits: 6000 GiB / 1024 = 5.86, shown as 5,9 TB.
  EXPECT_EQ(FormatSpoolSize(6000ull * 1024 * 1024 * 1024), "5,9 TB");
  // The second argument is the number of decimals; the minus sign goes in front of the grouped
  // digits.
  EXPECT_EQ(FormatNumberDE(1234567, 0), "1.234.567");
  EXPECT_EQ(FormatNumberDE(-1234.5, 1), "-1.234,5");
}

// JobNotification compares the printer index with the printer object's
// selection, so a real queue is selected.
class JobFollow : public ::testing::Test {
 protected:
  // EnsureCupsd returns an empty string when a scheduler is ready, otherwise the reason. Refresh
  // re-reads the printer list so IndexOf finds the queue just made.
  void SetUp() override {
    std::string why = test::EnsureCupsd();
    ASSERT_TRUE(why.empty()) << why;
    queue = std::make_unique<test::TCupsTestQueue>(test::TCupsTestQueue::Raw, "kfol",
                                                   listener.Uri());
    ASSERT_TRUE(queue->Ok()) << queue->Error();
    Printer().Refresh();
    index = Printer().IndexOf(queue->Name());
    ASSERT_GE(index, 0);
    Printer().SetPrinterIndex(index);
    follow.ThisJobID = 42;
    follow.fTotalPages = 10;
  }
  // Builds a report for job 42 on the selected queue; the defaults, 10 pages and 1000 of 1000
  // bytes, match the fixture's fTotalPages, so a report counts as complete unless a test overrides
  // them.
  TZQJobInformation Info(int status, uint32_t pages = 10, uint32_t bytes = 1000,
                         uint32_t total = 1000) {
    TZQJobInformation i;
    i.FPrinterIndex = index;
    i.FJobID = 42;
    i.FStatus = status;
    i.FPages = pages;
    i.FBytesPrinted = bytes;
    i.FTotalbytes = total;
    return i;
  }
  // Delivers a report the way the monitor does: through the first event and OnJobChange.
  void Deliver(TZQJobInformation i) {
    follow.JobNotification(i);
    // i is read after the first call, which may rewrite FStatus: a completed report comes back as
    // jsNone, so jsNone must be listed for the second delivery to happen.
    if (i.FStatus == jsNew || i.FStatus == jsCompleted || i.FStatus == jsNone)
      follow.JobNotification(i);
  }

  // Declared before queue, whose constructor takes listener.Uri(); members are destroyed in
  // reverse, so the queue goes before the listener.
  test::TJetDirectListener listener;
  std::unique_ptr<test::TCupsTestQueue> queue;
  int index = -1;
  TPrintJobFollow follow;
  CapturingUserIO io;
  ScopedUI scoped{&io};
};

TEST_F(JobFollow, PrintedThenDeletedIsComplete) {
  TZQJobInformation printed = Info(jsCompleted);
  follow.JobNotification(printed);  // OnJobComplete
  EXPECT_EQ(follow.View.status, "Druck komplett");
  // JobNotification rewrites the report it is given: a completed status comes back as jsNone.
  EXPECT_EQ(printed.FStatus, jsNone);
  follow.JobNotification(printed);  // OnJobChange with the same copy clears the text
  EXPECT_EQ(follow.View.status, "");
  EXPECT_EQ(follow.fResultStatus, -1);
  Deliver(Info(jsDeleted));
  EXPECT_EQ(follow.View.status, "Druck komplett");
  EXPECT_EQ(follow.fResultStatus, 1);
  EXPECT_TRUE(io.messages.empty());
}

TEST_F(JobFollow, AllBytesCountAsComplete) {
  // No page count, but all 1000 bytes printed: the byte count alone is enough for a printed
  // result.
  Deliver(Info(jsCompleted, 0, 1000, 1000));
  Deliver(Info(jsDeleted, 0, 1000, 1000));
  EXPECT_EQ(follow.fResultStatus, 1);
}

TEST_F(JobFollow, DeletedWithoutPrintedIsAborted) {
  Deliver(Info(jsPRINTING));
  EXPECT_EQ(follow.View.status, "Drucke...");
  // Deleted without an earlier completed report counts as aborted and raises one error box.
  Deliver(Info(jsDeleted));
  EXPECT_EQ(follow.View.status, "Der Druckauftrag wurde abgebrochen!");
  EXPECT_EQ(follow.fResultStatus, 3);
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].type, MsgType::Error);
  EXPECT_EQ(io.messages[0].text, "Der Druckauftrag wurde abgebrochen!");
  // a later report does not change the result
  Deliver(Info(jsDeleted));
  EXPECT_EQ(follow.fResultStatus, 3);
  EXPECT_EQ(io.messages.size(), 1u);
}

TEST_F(JobFollow, GoneWithoutAWordOnItsEndIsNotCalledCancelled) {
  // CUPS without job history: the job left the queue and CUPS cannot say
  // how it ended. No "abgebrochen" for a job that may well be printed.
  Deliver(Info(jsPRINTING));
  TZQJobInformation gone = Info(jsDeleted);
  gone.FEndUnknown = true;
  Deliver(gone);
  EXPECT_EQ(follow.View.status, "Der Druckauftrag hat die Warteschlange verlassen.");
  EXPECT_EQ(follow.fResultStatus, -1);
  EXPECT_TRUE(follow.CancelSpy);  // following ends, undecided
  EXPECT_TRUE(io.messages.empty());
}

TEST_F(JobFollow, CancelledByTheUserShowsNoMessage) {
  // CancelPressed sets this flag when the user confirms; the aborted result is the same 3 but
  // without an error box.
  follow.fPrintCancel = true;
  Deliver(Info(jsAborted));
  EXPECT_EQ(follow.fResultStatus, 3);
  EXPECT_TRUE(io.messages.empty());
}

TEST_F(JobFollow, MissingPagesAreReported) {
  // 7 of 10 pages and 700 of 1000 bytes: neither count is full, so the result is 0; the message
  // joins its two lines with \r.
  Deliver(Info(jsCompleted, 7, 700, 1000));
  Deliver(Info(jsDeleted, 7, 700, 1000));
  EXPECT_EQ(follow.fResultStatus, 0);
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].text,
            "Der Druck wurde abgebrochen oder ist nicht komplett!\rGedruckt wurden 7 von 10 "
            "Seiten.");
}

TEST_F(JobFollow, NewJobForgetsAnEarlierPrintedReport) {
  Deliver(Info(jsCompleted));
  EXPECT_TRUE(follow.fWasCompleted);
  // A new report for the same job clears fWasCompleted, so the later deleted report is an abort.
  Deliver(Info(jsNew));
  EXPECT_FALSE(follow.fWasCompleted);
  EXPECT_EQ(follow.View.status, "Druckjob Neu");
  Deliver(Info(jsDeleted));
  EXPECT_EQ(follow.fResultStatus, 3);
}

TEST_F(JobFollow, ReportsForOtherJobsOrPrintersChangeNothing) {
  // Each report differs from the followed job in one field: job 43, the next printer index, status
  // 13 beyond the text table, and a -1 report while ThisJobID is -1 too.
  TZQJobInformation other = Info(jsDeleted);
  other.FJobID = 43;
  follow.JobNotification(other);
  TZQJobInformation otherPrinter = Info(jsDeleted);
  otherPrinter.FPrinterIndex = index + 1;
  follow.JobNotification(otherPrinter);
  TZQJobInformation outside = Info(13);
  follow.JobNotification(outside);
  follow.ThisJobID = -1;
  TZQJobInformation preparing = Info(jsDeleted);
  preparing.FJobID = -1;
  follow.JobNotification(preparing);
  EXPECT_EQ(follow.fResultStatus, -1);
  EXPECT_EQ(follow.View.status, "");
  EXPECT_TRUE(io.messages.empty());
}

// A record for the followed job resets the missing-record counter and fills the panel: counts
// grouped with dots, the size through FormatSpoolSize (5001 bytes gives 4,9 KB), the status bits
// through the status texts, and names and values each joined by \r in the same order.
TEST_F(JobFollow, RecordDisplay) {
  TJobInfo rec;
  rec.JobId = 42;
  rec.Position = 2;
  rec.Status = JOB_STATUS_PRINTING;
  rec.NotifyName = "root";
  rec.Parameters = "copies=1";
  rec.Document = "Rechnungen";
  rec.MachineName = "localhost";
  rec.PrinterName = "Q";
  rec.PagesPrinted = 1234;
  rec.Size = 5001;
  follow.fTotalPages = 2000;
  follow.fUnknownCounter = 3;
  EXPECT_TRUE(follow.ShowJobRecord(rec, 42));
  EXPECT_EQ(follow.fUnknownCounter, 0);
  EXPECT_EQ(follow.View.totalPages, "2.000");
  EXPECT_EQ(follow.View.pagesPrinted, "1.234");
  EXPECT_EQ(follow.View.spoolSize, "4,9 KB");
  EXPECT_FALSE(follow.View.warning);
  EXPECT_EQ(follow.View.infoNames,
            "JobId\rPosition\rStatus\rNotifyName\rParameters\rDocumentname\rMachineName\rPrinterName");
  EXPECT_EQ(follow.View.infoValues, "42\r2\rDrucke...\rroot\rcopies=1\rRechnungen\rlocalhost\rQ");
  // without a record the counter runs down to the end of the monitoring
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(follow.CancelSpy);
    // An empty record is a miss: the countdown shows 5 - i seconds, so the fifth miss shows 1,
    // ends the following and clears the size.
    EXPECT_FALSE(follow.ShowJobRecord(TJobInfo{}, 42));
    EXPECT_EQ(follow.View.pagesPrinted,
              "Überwachung wird in " + std::to_string(5 - i) + " Sek. geschlossen");
  }
  EXPECT_TRUE(follow.CancelSpy);
  EXPECT_EQ(follow.View.spoolSize, "");
}

}  // namespace
}  // namespace kesp
