// The print run against a real cupsd: a raw queue whose JetDirect listener
// keeps our PCL, a queue with the Generic PCL driver that takes our PDF, a
// disabled queue and a printer that cannot be reached.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <unistd.h>

#include <cstdlib>

#include "common/tempfile.h"
#include "common/userio.h"
#include "printing/jobmonitor.h"
#include "printing/jobstate.h"
#include "device/kespprinter.h"
#include "device/pdf_sink.h"
#include "printing/printrun.h"
#include "printing/printselection.h"
#include "printing/spacewatch.h"
#include "printjob/druckjob.h"
#include "render/marks/marks.h"
#include "render/marks/page_marks.h"
#include "render/page/printercanvas.h"
#include "tests/printing/cups_fixture.h"
#include "tests/printing/pcl_decode.h"
#include "tests/printrun/printrun_fixture.h"
#include "tests/render/testjobs.h"

namespace kesp {
namespace {

using namespace std::chrono_literals;
using test::TCupsTestQueue;
using test::TJetDirectListener;

// Driver name under which the raw queue's tray sequences are registered; MarkSheetOf takes it as
// well.
constexpr const char* kRawDriver = "Local Raw Printer";

// Writes to the spool document and keeps a copy of every byte.
class TTeeDevice : public QIODevice {
 public:
  // Opened unbuffered at construction so each write reaches writeData at once; reading is refused
  // with -1.
  explicit TTeeDevice(QIODevice& target) : fTarget(target) { open(WriteOnly | Unbuffered); }
  QByteArray copy;

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  // The bytes are kept even when the target write fails; the caller gets the target's result.
  qint64 writeData(const char* data, qint64 len) override {
    copy.append(data, len);
    return fTarget.write(data, len);
  }

 private:
  QIODevice& fTarget;
};

// Our PDF sink, keeping the PDF that went to the queue.
class TKeptPdfSink : public TPdfSpoolSink {
 public:
  // A new tee is put between the spool output and the base sink for each document, so Pdf returns
  // the bytes of the last document only.
  void BeginDocument(QIODevice& out, const TSpoolJobSetup& job) override {
    fTee = std::make_unique<TTeeDevice>(out);
    TPdfSpoolSink::BeginDocument(*fTee, job);
  }
  // Empty before any document has begun.
  QByteArray Pdf() const { return fTee ? fTee->copy : QByteArray(); }

 private:
  std::unique_ptr<TTeeDevice> fTee;
};

class PrintRun : public test::CupsPrintRunTest {
 protected:
  void Select(const TCupsTestQueue& q) {
    ASSERT_TRUE(q.Ok()) << q.Error();
    // Refresh lets the printer list see a queue created just before.
    Printer().Refresh();
    const int idx = Printer().IndexOf(q.Name());
    ASSERT_GE(idx, 0) << q.Name();
    Printer().SetPrinterIndex(idx);
  }
  TPrintPlan AllPages(TDruckJob& job) {
    TPrintSelection s;
    s.choice = TPrintChoice::AllDocuments;
    // All documents, with the page-count entries as PageCountEntries returns them.
    s.pageCounts = PageCountEntries(job);
    return PlanPages(job, s);
  }
  static TPage* Page(TDruckJob& job, int internPage, int format, bool landscape,
                     const char* bin = "") {
    TPage* p = test::AddPage(job, internPage);
    // Format 11 stores A5 as 1480 x 2100; any other value keeps the size AddPage gives; an empty
    // bin sends no tray sequence.
    if (format == 11) p->PaperDimension().SetStored(11, 1480, 2100);  // A5
    p->SetOrientation(landscape ? TPrinterOrientation::poLandscape
                                : TPrinterOrientation::poPortrait);
    p->PageBins().SEQUENZNAME = bin;
    test::AddText(*p, 600, 900, "Seite");
    return p;
  }
};

// Pixel of a page point (page units) on the PCL raster of the raw queue.
bool BlackAt(const test::TPclPage& pcl, int x, int y, int offsetX) {
  // x * 300 / 254 turns page units (254 per inch) into 300-dpi pixels, and the raster starts at
  // the printable area, so the physical left offset is subtracted; x = 1000 gives 1181 - 71 =
  // 1110. Rows get no offset.
  const int px = static_cast<int>(std::lround(x * 300 / 254.0)) - offsetX;
  const int py = static_cast<int>(std::lround(y * 300 / 254.0));
  return pcl.Black(px, py);
}

TEST_F(PrintRun, RawQueueGetsTraysBeforeTheirPagesSizesAndMarksOnFrontSides) {
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "krun", l.Uri());
  Select(raw);
  TDruckJob job;
  job.SetTitle("Rechnungen");
  // Document 1: duplex from tray 1, a landscape page from tray 4 (a new
  // sheet); document 2 in A5 from tray 1 with duplex.
  Page(job, 1, 9, false, "Duplex");
  Page(job, 2, 9, false);
  Page(job, 3, 9, true, "Schacht 4");
  Page(job, 1, 11, false, "Duplex");
  Page(job, 2, 11, false);
  // Pages with an empty bin get no sequence, which the checks expect as no ESC&l in front of pages
  // 2 and 5.
  auto& table = job.EnsurePrinterDeviceSequenzes();
  table.Add(kRawDriver, "Duplex", "#027&l1H#027&l1S");
  table.Add(kRawDriver, "Schacht 4", "#027&l4H");
  job.FormularDoPrintSteuerCodes = imKern686;

  CapturingUserIO io;
  ScopedUI ui(&io);
  TPrintJobFollow follow;
  TPrintRun run(job, follow);
  run.Options.tracePrinting = 1;
  // Short poll and cycle times let the monitoring end soon after the job completes.
  run.Options.monitorPoll = 100ms;
  run.Options.monitorCycle = 50ms;
  const TPrintRunState state = run.Execute(AllPages(job), "Rechnungen");
  EXPECT_EQ(state, TPrintRunState::Completed) << PrintRunStateText(state);
  EXPECT_TRUE(io.messages.empty()) << io.messages[0].text;
  EXPECT_EQ(run.PagesSent(), 5);
  EXPECT_EQ(follow.fResultStatus, 1);
  EXPECT_EQ(follow.View.status, "Druck komplett");
  EXPECT_FALSE(Printer().Printing());

  ASSERT_TRUE(l.WaitForJobs(1, 30s));
  ASSERT_EQ(l.JobCount(), 1u);  // one spool job for the whole run
  test::TPclJob pcl;
  std::string error;
  ASSERT_TRUE(test::DecodePcl(l.Jobs()[0], pcl, &error)) << error;
  ASSERT_EQ(pcl.pages.size(), 5u);
  const std::string duplexTray = "\x1B&l1H\x1B&l1S", tray4 = "\x1B&l4H";
  EXPECT_NE(pcl.pages[0].before.find(duplexTray), std::string::npos);
  // Not even the duplex code from page 1 is repeated in front of its back side.
  EXPECT_EQ(pcl.pages[1].before.find("\x1B&l"), std::string::npos);
  EXPECT_NE(pcl.pages[2].before.find(tray4), std::string::npos);
  EXPECT_NE(pcl.pages[3].before.find(duplexTray), std::string::npos);
  EXPECT_EQ(pcl.pages[4].before.find("\x1B&l"), std::string::npos);
  const int sizes[] = {26, 26, 26, 25, 25};  // A4, A4, A4, A5, A5
  const int orientations[] = {0, 0, 1, 0, 0};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(pcl.pages[i].pageSizeCode, sizes[i]);
    EXPECT_EQ(pcl.pages[i].orientation, orientations[i]);
    EXPECT_EQ(pcl.pages[i].dpi, 300);
  }
  // The landscape page is wider than high, and A5 is narrower than A4.
  EXPECT_GT(pcl.pages[2].width, pcl.pages[2].height);
  EXPECT_LT(pcl.pages[3].width, pcl.pages[0].width);

  // Kern 686 bars on the front sides (pages 1, 3, 4), none on the backs.
  const bool front[] = {true, false, true, true, false};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i + 1);
    TPage& page = *job.Pages(i);
    const TMarkPage mp = MarkPageOf(page);
    // Pages 1, 3 and 4 start a sheet (page 3 is a new sheet from tray 4, page 4 starts document
    // 2); pages 2 and 5 are backs of duplex sheets.
    TMarkSheet sheet = MarkSheetOf(page, kRawDriver);
    EXPECT_EQ(sheet.Vorderseite, front[i]);
    sheet.Vorderseite = true;  // where the bars of a front side would be
    const auto layouts = InserterMarkLayouts(mp, imKern686, sheet);
    ASSERT_EQ(layouts.size(), 1u);
    // 71 pixels is the raw queue's PHYSICALOFFSETX for portrait, as
    // JobMeasuresOnTheSelectedPrinter checks; landscape pages start 59 pixels in.
    const int offsetX = page.Landscape() ? 59 : 71;
    int bars = 0, black = 0;
    for (const TMarkPosition& pos : layouts[0].Positions) {
      if (!pos.On) continue;
      ++bars;
      // The centre pixel of each bar stands for the whole bar.
      const int cx = (pos.Bar.left + pos.Bar.right) / 2, cy = (pos.Bar.top + pos.Bar.bottom) / 2;
      black += BlackAt(pcl.pages[i], cx, cy, offsetX);
    }
    ASSERT_GT(bars, 0);
    // Every bar must be black on a front side and none on a back.
    EXPECT_EQ(black, front[i] ? bars : 0);
  }
}

TEST_F(PrintRun, DriverQueueGetsOnePdfWithSizeAndOrientationPerPage) {
  TJetDirectListener l;
  TCupsTestQueue pcl(TCupsTestQueue::GenericPcl, "krunpdf", l.Uri());
  Select(pcl);
  TDruckJob job;
  job.SetTitle("Briefe");
  Page(job, 1, 9, false, "Duplex");
  Page(job, 2, 9, true);
  Page(job, 3, 11, false);
  // Registered under the generic driver's name so a sequence exists, which the PDF must still not
  // contain.
  job.EnsurePrinterDeviceSequenzes().Add("Generic PCL Laser Printer", "Duplex", "#027&l1S");
  auto sink = std::make_shared<TKeptPdfSink>();
  Printer().SetSpoolSink(sink);
  Printer().SetDuplex(true);  // a job option for a queue that takes documents

  CapturingUserIO io;
  ScopedUI ui(&io);
  TPrintJobFollow follow;
  TPrintRun run(job, follow);
  run.Options.tracePrinting = 1;
  run.Options.monitorPoll = 100ms;
  run.Options.monitorCycle = 50ms;
  const TPrintRunState state = run.Execute(AllPages(job), "Briefe");
  EXPECT_EQ(state, TPrintRunState::Completed) << PrintRunStateText(state);
  EXPECT_TRUE(io.messages.empty()) << io.messages[0].text;
  EXPECT_EQ(follow.fResultStatus, 1);
  EXPECT_EQ(follow.View.status, "Druck komplett");

  const std::string file = MakeTempFile(".pdf");
  {
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sink->Pdf());
  }
  std::string info;
  // pdfinfo over pages 1 to 3 lists one size line per page.
  ASSERT_EQ(test::Run("pdfinfo", {"-f", "1", "-l", "3", file}, &info), 0) << info;
  std::remove(file.c_str());
  EXPECT_TRUE(QString::fromStdString(info).contains(QRegularExpression("Pages: +3\\n"))) << info;
  // width x height in points per page
  QRegularExpression re("Page +(\\d) size: +([\\d.]+) x ([\\d.]+) pts");
  std::vector<std::pair<int, int>> sizes;
  for (auto it = re.globalMatch(QString::fromStdString(info)); it.hasNext();) {
    const auto m = it.next();
    sizes.emplace_back(std::lround(m.captured(2).toDouble()), std::lround(m.captured(3).toDouble()));
  }
  // 595 x 842 points is A4 portrait, 842 x 595 the landscape page, 420 x 595 is A5.
  const std::vector<std::pair<int, int>> expected = {{595, 842}, {842, 595}, {420, 595}};
  EXPECT_EQ(sizes, expected) << info;
  // the sequences are not sent to a queue that takes documents
  EXPECT_EQ(sink->Pdf().indexOf("\x1B&l"), -1);
  ASSERT_TRUE(l.WaitForJobs(1, 60s));
  EXPECT_EQ(l.JobCount(), 1u);
  // the driver made PCL with duplex on the long edge from the job option
  EXPECT_NE(l.Jobs()[0].find("\x1B&l1S"), std::string::npos);
  // Duplex is switched off again so it does not carry over to later runs on this printer.
  Printer().SetDuplex(false);
}

TEST_F(PrintRun, CancelWhileSpoolingDropsTheJob) {
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "kcancel", l.Uri());
  Select(raw);
  TDruckJob job;
  for (int i = 1; i <= 5; ++i) Page(job, i, 9, false);
  CapturingUserIO io;
  io.answers = {MsgResult::Yes};  // "Wollen Sie den Druck wirklich abbrechen?"
  ScopedUI ui(&io);
  TPrintJobFollow follow;
  TPrintRun run(job, follow);
  run.Options.tracePrinting = 1;
  int after = 0;
  // After the second printed page cancel is pressed, and the Yes answer confirms it: only 2 pages
  // are sent, an error message follows, the CUPS job ends canceled and nothing reaches the
  // listener.
  job.OnAfterPrintPage2 = [&](TPage&) {
    if (++after == 2) follow.CancelPressed();  // the dialog's cancel button
  };
  const TPrintRunState state = run.Execute(AllPages(job), "Abbruch");
  EXPECT_EQ(state, TPrintRunState::Cancelled);
  EXPECT_EQ(run.PagesSent(), 2);
  ASSERT_EQ(io.messages.size(), 2u);
  EXPECT_EQ(io.messages[0].text, "Wollen Sie den Druck wirklich abbrechen?");
  EXPECT_EQ(io.messages[1].type, MsgType::Error);
  EXPECT_EQ(io.messages[1].text, "Abbruch durch Anwender");
  EXPECT_FALSE(Printer().Printing());
  EXPECT_EQ(ReadCupsJobState(run.JobId()).state, kCupsJobCanceled);
  EXPECT_FALSE(l.WaitForJobs(1, 1s));  // nothing reached the printer
}

TEST_F(PrintRun, DisabledQueueShowsPausedUntilTheUserDeletesTheJob) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "kpause", l.Uri());
  // The disabled queue accepts but holds the job, so the monitor reports it as paused.
  ASSERT_TRUE(q.Disable());
  Select(q);
  TDruckJob job;
  Page(job, 1, 9, false);
  CapturingUserIO io;
  io.answers = {MsgResult::Yes};
  ScopedUI ui(&io);
  TPrintJobFollow follow;
  TPrintRun run(job, follow);
  run.Options.tracePrinting = 1;
  run.Options.monitorPoll = 100ms;
  run.Options.monitorCycle = 40ms;
  std::vector<std::string> shown;
  run.OnMonitorTick = [&] {
    shown.push_back(follow.View.status);
    // Cancel is pressed once on the paused status; fPrintCancel keeps later ticks from pressing it
    // again.
    if (follow.View.status == "Druck angehalten..." && !follow.fPrintCancel)
      follow.CancelPressed();
  };
  const TPrintRunState state = run.Execute(AllPages(job), "Angehalten");
  EXPECT_EQ(state, TPrintRunState::Cancelled) << PrintRunStateText(state);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Druck angehalten..."), shown.end());
  ASSERT_FALSE(io.messages.empty());
  EXPECT_EQ(io.messages[0].text, "Wollen Sie den Druck wirklich abbrechen?");
  EXPECT_EQ(ReadCupsJobState(run.JobId()).state, kCupsJobCanceled);
}

TEST_F(PrintRun, FivePollsWithoutRecordEndMonitoringWithTheSchedulersWord) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "kgone", l.Uri());
  ASSERT_TRUE(q.Disable());
  Select(q);
  TDruckJob job;
  Page(job, 1, 9, false);
  CapturingUserIO io;
  ScopedUI ui(&io);
  TPrintJobFollow follow;
  TPrintRun run(job, follow);
  run.Options.tracePrinting = 1;
  run.Options.monitorCycle = 20ms;
  TZQPrintersMonitor silent(nullptr, 100ms);  // never activated: no reports
  // With a monitor that never reports, only the run's own job-state polls can notice that the job
  // is gone.
  run.Monitor = &silent;
  int ticks = 0;
  run.OnMonitorTick = [&] {
    // someone else removes the job from the queue
    if (++ticks == 2) cupsCancelJob2(CUPS_HTTP_DEFAULT, q.Name().c_str(), run.JobId(), 0);
  };
  const TPrintRunState state = run.Execute(AllPages(job), "Weg");
  EXPECT_EQ(state, TPrintRunState::Aborted) << PrintRunStateText(state);
  EXPECT_TRUE(follow.CancelSpy);
  // Five polls without a job record: fUnknownCounter reaches 5, the run ends Aborted and the
  // closing countdown is shown.
  EXPECT_EQ(follow.fUnknownCounter, 5);
  EXPECT_GE(ticks, 6);
  EXPECT_EQ(follow.View.pagesPrinted, "Überwachung wird in 1 Sek. geschlossen");
}

TEST_F(PrintRun, UnreachablePrinterIsReportedAsAborted) {
  // A port nobody listens on; the backend gives up after two seconds and
  // the queue aborts the job.
  int port = 0;
  {
    TJetDirectListener closed;
    // The port comes from a listener that is destroyed at the end of this block, so the queue's
    // URI points at a closed port.
    port = closed.Port();
  }
  TCupsTestQueue q(TCupsTestQueue::Raw, "kdead",
                   "socket://127.0.0.1:" + std::to_string(port) + "/?contimeout=2",
                   {"printer-error-policy=abort-job"});
  Select(q);
  TDruckJob job;
  Page(job, 1, 9, false);
  CapturingUserIO io;
  ScopedUI ui(&io);
  TPrintJobFollow follow;
  TPrintRun run(job, follow);
  run.Options.tracePrinting = 1;
  run.Options.monitorPoll = 100ms;
  run.Options.monitorCycle = 50ms;
  // The monitoring limit leaves the backend's 2-second connect timeout and the abort policy time
  // to end the job.
  run.Options.monitorLimit = 120s;
  const TPrintRunState state = run.Execute(AllPages(job), "Tot");
  EXPECT_EQ(state, TPrintRunState::Aborted) << PrintRunStateText(state);
  EXPECT_FALSE(PrintRunSucceeded(state));
  EXPECT_EQ(follow.fResultStatus, 3);
  EXPECT_EQ(follow.View.status, "Der Druckauftrag wurde abgebrochen!");
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].type, MsgType::Error);
  EXPECT_EQ(io.messages[0].text, "Der Druckauftrag wurde abgebrochen!");
}

TEST_F(PrintRun, QueueRefusingJobsGivesAnErrorAndNoJob) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "kreject", l.Uri());
  Select(q);
  // cupsreject makes the queue refuse new jobs, so creating the spool job fails.
  ASSERT_EQ(test::Run("cupsreject", {q.Name()}), 0);
  TDruckJob job;
  Page(job, 1, 9, false);
  CapturingUserIO io;
  ScopedUI ui(&io);
  TPrintJobFollow follow;
  TPrintRun run(job, follow);
  run.Options.tracePrinting = 1;
  const TPrintRunState state = run.Execute(AllPages(job), "Abgelehnt");
  EXPECT_EQ(state, TPrintRunState::Failed);
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].type, MsgType::Error);
  // rfind with position 0 equals 0 only when the text starts with the given prefix.
  EXPECT_EQ(io.messages[0].text.rfind("Druckauftrag kann nicht angelegt werden", 0), 0u)
      << io.messages[0].text;
  EXPECT_FALSE(Printer().Printing());
}

TEST_F(PrintRun, ErrorInsideAPageDropsTheJob) {
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "kerror", l.Uri());
  Select(raw);
  TDruckJob job;
  Page(job, 1, 9, false);
  test::AddText(*Page(job, 2, 9, false), 500, 1500, "<Xzehn>");  // a bad number in an inline code
  Page(job, 3, 9, false);
  CapturingUserIO io;
  ScopedUI ui(&io);
  TPrintJobFollow follow;
  TPrintRun run(job, follow);
  run.Options.tracePrinting = 1;
  const TPrintRunState state = run.Execute(AllPages(job), "Fehler");
  EXPECT_EQ(state, TPrintRunState::Failed);
  // Page 1 was sent before page 2 failed; the failure cancels the whole spool job, so no bytes
  // arrive at the listener.
  EXPECT_EQ(run.PagesSent(), 1);
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].type, MsgType::Error);
  EXPECT_EQ(io.messages[0].text, "'ZEHN' ist kein gültiger Integerwert");
  EXPECT_FALSE(Printer().Printing());
  EXPECT_EQ(ReadCupsJobState(run.JobId()).state, kCupsJobCanceled);
  EXPECT_FALSE(l.WaitForJobs(1, 1s));
}

TEST_F(PrintRun, JobMeasuresOnTheSelectedPrinter) {
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "kmeasure", l.Uri());
  TCupsTestQueue pcl(TCupsTestQueue::GenericPcl, "kmeasure", l.Uri());
  const struct {
    const TCupsTestQueue* queue;
    int offsetX, offsetY, horzRes;
  } cases[] = {{&raw, 71, 0, 2480 - 142}, {&pcl, 75, 50, 2480 - 150}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queue->Name());
    Select(*c.queue);
    TDruckJob job;
    // The job is measured on the canvas of the printer selected just before.
    UsePrinterCanvas(job);
    const TKCanvas& canvas = JobPrinterCanvas(job);
    EXPECT_TRUE(canvas.IsPrinterCanvas());
    EXPECT_EQ(canvas.GetDeviceCaps(gdi::LOGPIXELSX), 300);
    EXPECT_EQ(canvas.GetDeviceCaps(gdi::PHYSICALOFFSETX), c.offsetX);
    EXPECT_EQ(canvas.GetDeviceCaps(gdi::PHYSICALOFFSETY), c.offsetY);
    EXPECT_EQ(canvas.GetDeviceCaps(gdi::HORZRES), c.horzRes);
    // the printable area in page units, from the paper's corner
    const TPrinterPageGeometry g = PrinterPageGeometry(canvas);
    EXPECT_EQ(g.physicalWidth, 2100);
    // The offset converts back to page units: 71 * 254 / 300 = 60.1 rounds to 60, and 75 gives
    // 63.5, rounded to 64.
    EXPECT_EQ(g.offsetLeft, static_cast<int>(std::lround(c.offsetX * 254 / 300.0)));
  }
}

TEST_F(PrintRun, EmptySelectionStartsNoJob) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "kempty", l.Uri());
  Select(q);
  TDruckJob job;
  Page(job, 1, 9, false);
  CapturingUserIO io;
  ScopedUI ui(&io);
  TPrintJobFollow follow;
  TPrintRun run(job, follow);
  TPrintSelection s;
  s.choice = TPrintChoice::AllDocPages;
  // Pages 5 to 7 lie beyond the job's single page, so no step has a page and no spool job is
  // created, leaving JobId at -1.
  s.editPagesAll = "5-7";
  const TPrintRunState state = run.Execute(PlanPages(job, s), "Leer");
  EXPECT_EQ(state, TPrintRunState::NothingToPrint);
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].text, "Nichts zu Drucken!");
  EXPECT_EQ(run.JobId(), -1);
  EXPECT_FALSE(Printer().Printing());
}

// A small file system of its own (tmpfs, needs root) stands for the spool folder.
class TSmallFolder {
 public:
  explicit TSmallFolder(int mib) {
    char tpl[] = "/tmp/kesp_space_XXXXXX";
    // On failure path stays empty and nothing is mounted, which lets the test skip.
    if (!mkdtemp(tpl)) return;
    path = tpl;
    // The size option is given in MiB, so 40 gives a 40 MiB file system.
    mounted = test::Run("mount", {"-t", "tmpfs", "-o", "size=" + std::to_string(mib) + "m",
                                  "tmpfs", path}) == 0;
  }
  // Unmounts only what was mounted, and removes the directory only when one was made.
  ~TSmallFolder() {
    if (mounted) test::Run("umount", {path});
    if (!path.empty()) rmdir(path.c_str());
  }
  std::string path;
  bool mounted = false;
};

TEST_F(PrintRun, SpoolSpaceRunningShortAtAnyMomentWarnsAfterTheRun) {
  TSmallFolder spool(40);
  if (!spool.mounted) GTEST_SKIP() << "tmpfs cannot be mounted here";
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "kspace", l.Uri());
  Select(raw);
  TDruckJob job;
  for (int i = 1; i <= 3; ++i) Page(job, i, 9, false);
  CapturingUserIO io;
  ScopedUI ui(&io);
  TPrintJobFollow follow;
  TPrintRun run(job, follow);
  // The watch reads this small file system instead of the real spool folder.
  run.Options.spaceFolders = {spool.path};
  // Trace level 2 leaves the run unfollowed, so it ends at Spooled.
  run.Options.tracePrinting = 2;
  const std::string filler = spool.path + "/filler";
  int after = 0;
  job.OnAfterPrintPage2 = [&](TPage&) {
    ++after;
    if (after == 1) {  // 25 of 40 MiB taken: below 20 MiB free for a moment
      QFile f(QString::fromStdString(filler));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(25 * 1024 * 1024, 'x'));
      f.close();
      // Poll takes a reading at once instead of waiting for the watch's cycle, so the short dip
      // below 20 MiB is recorded.
      run.SpaceWatch()->Poll();
      EXPECT_EQ(run.SpaceWatch()->MaxWarnung(), 2);
    } else if (after == 2) {
      std::remove(filler.c_str());  // freed again before the run ends
    }
  };
  const TPrintRunState state = run.Execute(AllPages(job), "Platz");
  EXPECT_EQ(state, TPrintRunState::Spooled);
  // The highest level is kept after the space is freed again, so one warning message appears after
  // the run.
  EXPECT_EQ(run.MaxWarnung(), 2);
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_EQ(io.messages[0].type, MsgType::Warning);
  EXPECT_EQ(io.messages[0].text, kSpoolSpaceWarning);
  EXPECT_TRUE(l.WaitForJobs(1, 30s));
}

TEST_F(PrintRun, PlentyOfSpoolSpaceGivesNoWarning) {
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "kspace", l.Uri());
  Select(raw);
  TDruckJob job;
  Page(job, 1, 9, false);
  CapturingUserIO io;
  ScopedUI ui(&io);
  TPrintJobFollow follow;
  TPrintRun run(job, follow);
  run.Options.tracePrinting = 2;  // not followed: spooled is all the run can say
  Printer().SetTitle("Vorher");
  const TPrintRunState state = run.Execute(AllPages(job), "{Titel");
  EXPECT_EQ(state, TPrintRunState::Spooled);
  EXPECT_EQ(Printer().Title(), "Vorher");  // a title in braces leaves the spool name
  // One page gives a progress maximum of 1 and 100,0 % with a decimal comma.
  EXPECT_EQ(run.View.progressMax, 1);
  EXPECT_EQ(run.View.progressText, "Druckfortschritt 100,0 %");
  TDriveSpace space;
  ASSERT_TRUE(ReadDriveSpace(CupsSpoolFolder(), space));
  // No warning can be expected unless the real spool folder has at least kSpaceCritical free; on a
  // fuller disk these checks are left out.
  if (space.totalFree >= kSpaceCritical) {
    EXPECT_LT(run.MaxWarnung(), 2);
    EXPECT_TRUE(io.messages.empty()) << io.messages[0].text;
  }
  EXPECT_TRUE(l.WaitForJobs(1, 30s));
}

}  // namespace
}  // namespace kesp
