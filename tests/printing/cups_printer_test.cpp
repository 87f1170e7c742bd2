// The printer object against a real cupsd with queues that send to a
// JetDirect listener of the test.
#include <gtest/gtest.h>

#include <QPainter>
#include <cstdlib>
#include <random>

#include "device/escape_bytes.h"
#include "device/kespprinter.h"
#include "device/paper.h"
#include "tests/printing/cups_fixture.h"
#include "tests/printing/pcl_decode.h"

namespace kesp {
namespace {

using namespace std::chrono_literals;
using test::TCupsTestQueue;
using test::TJetDirectListener;

// A fatal failure in SetUp, such as cupsd not running, keeps the test body from running.
class CupsPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why = test::EnsureCupsd();
    ASSERT_TRUE(why.empty()) << why;
    test::EnsureGuiApp();
  }
  // Selects queue on a printer object of its own.
  void Select(TKespPrinter& p, const TCupsTestQueue& q) {
    ASSERT_TRUE(q.Ok()) << q.Error();
    p.Refresh();
    int idx = p.IndexOf(q.Name());
    ASSERT_GE(idx, 0) << q.Name();
    p.SetPrinterIndex(idx);
  }
};

TEST_F(CupsPrinter, ListsTheQueuesWithTheirDriverNames) {
  // The listener is declared first, so it outlives both queues, which are removed when the test
  // ends.
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "kraw", l.Uri());
  TCupsTestQueue pcl(TCupsTestQueue::GenericPcl, "kpcl", l.Uri());
  TKespPrinter p;
  Select(p, raw);
  const auto& list = p.Printers();
  EXPECT_NE(std::find(list.begin(), list.end(), raw.Name()), list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), pcl.Name()), list.end());

  // The raw queue is expected to report pass-through and duplex support, and 300 dpi metrics.
  EXPECT_EQ(p.DriverName(), "Local Raw Printer");
  EXPECT_TRUE(p.QueryEscSupport(PASSTHROUGH));
  EXPECT_TRUE(p.QueryEscSupport(QUERYESCSUPPORT));
  EXPECT_TRUE(p.DuplexState().supported);
  // A4 is 210 x 297 mm, so 210 / 25.4 * 300 = 2480 and 297 / 25.4 * 300 = 3508 pixels; pageWidth
  // 2338 leaves 142 pixels, 71 per side.
  TPrinterMetrics m = p.Metrics();  // A4 portrait at 300 dpi, PCL logical page
  EXPECT_EQ(m.dpiX, 300);
  EXPECT_EQ(m.physicalWidth, 2480);
  EXPECT_EQ(m.physicalHeight, 3508);
  EXPECT_EQ(m.offsetX, 71);
  EXPECT_EQ(m.pageWidth, 2338);

  Select(p, pcl);
  EXPECT_EQ(p.DriverName(), "Generic PCL Laser Printer");
  EXPECT_FALSE(p.QueryEscSupport(PASSTHROUGH));
  EXPECT_TRUE(p.DuplexState().supported);
  EXPECT_FALSE(p.DuplexState().on);
  // At 300 dpi, 6.35 mm is 75 pixels and 4.23 mm is 50, so the width is 2480 - 2 * 75 = 2330
  // pixels, and 2330 / 300 * 25.4 gives 197 mm.
  m = p.Metrics();  // margins of the driver: 6.35 mm left and right, 4.23 mm top and bottom
  EXPECT_EQ(m.offsetX, 75);
  EXPECT_EQ(m.offsetY, 50);
  EXPECT_EQ(m.pageWidth, 2480 - 150);
  EXPECT_EQ(m.horzSize, 197);  // 2330 pixels
  // Landscape swaps the axes: the width becomes the A4 height of 3508, and the left offset takes
  // the 50-pixel top margin.
  p.SetOrientation(poLandscape);
  m = p.Metrics();
  EXPECT_EQ(m.physicalWidth, 3508);
  EXPECT_EQ(m.offsetX, 50);
}

TEST_F(CupsPrinter, RawBytesArriveExactly) {
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "kraw", l.Uri());
  TKespPrinter p;
  Select(p, raw);
  auto sink = std::make_shared<TRawSpoolSink>();
  p.SetSpoolSink(sink);
  p.SetTitle("Rohdaten");
  // A fixed seed makes the 370000 random bytes the same on every run. The job must equal page1,
  // the pass-through sequence and page2 exactly, so the sink writes and the page calls add nothing
  // around them.
  std::mt19937 rng(5);
  QByteArray page1(300000, '\0'), page2(70000, '\0');
  for (auto* b : {&page1, &page2})
    for (auto& c : *b) c = static_cast<char>(rng());
  const std::string between = "\x1B&l4H";
  p.BeginDoc_1();
  p.StartDoc_1();
  EXPECT_GT(p.JobID(), 0);
  p.NewPage_1();
  ASSERT_TRUE(sink->Write(page1));
  p.EndPage_1();
  EXPECT_EQ(p.PassThrough(between), static_cast<int>(between.size()));
  p.NewPage_1();
  ASSERT_TRUE(sink->Write(page2));
  p.EndPage_1();
  p.EndDoc_1();
  EXPECT_FALSE(p.Printing());
  ASSERT_TRUE(l.WaitForJobs(1, 30s));
  std::string expected = page1.toStdString() + between + page2.toStdString();
  ASSERT_EQ(l.Jobs()[0].size(), expected.size());
  // The sizes are compared first; EXPECT_TRUE on == avoids printing both long strings on failure.
  EXPECT_TRUE(l.Jobs()[0] == expected);
}

TEST_F(CupsPrinter, PclJobCarriesEachTraySequenceBeforeItsPage) {
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "kraw", l.Uri());
  TKespPrinter p;
  Select(p, raw);
  p.SetDuplex(true);
  p.SetTitle("PCL mit Schächten");
  struct Page {
    int paper;
    int orientation;
    const char* tray;  // escape notation
  } pages[] = {{DMPAPER_A4, DMORIENT_PORTRAIT, "#027&l1H"},
               {DMPAPER_A4, DMORIENT_PORTRAIT, ""},
               {DMPAPER_A5, DMORIENT_LANDSCAPE, "#027&l4H#027&l1S"}};
  p.BeginDoc_1();
  p.StartDoc_1();
  std::vector<TPrinterMetrics> metrics;
  // Page setup and the escape sequence are issued before NewPage_1, and metrics are read after it,
  // so each page's decoded size is checked against the metrics that applied to it.
  for (const auto& pg : pages) {
    p.SetPageSizeEx(pg.paper, -1, -1);
    p.SetOrientationEx(pg.orientation);
    OutEscapeSequence(p, pg.tray);
    p.NewPage_1();
    metrics.push_back(p.Metrics());
    QPainter* c = p.Canvas();
    ASSERT_NE(c, nullptr);
    c->fillRect(100, 100, 200, 50, Qt::black);
    p.EndPage_1();
  }
  p.EndDoc_1();
  ASSERT_TRUE(l.WaitForJobs(1, 30s));
  test::TPclJob job;
  std::string err;
  ASSERT_TRUE(test::DecodePcl(l.Jobs()[0], job, &err)) << err;
  EXPECT_EQ(job.duplex, 1);
  ASSERT_EQ(job.pages.size(), 3u);
  // The second page repeats the first page's paper, and its empty escape text must put no bytes
  // before it.
  const int sizeCodes[] = {26, 26, 25};
  for (size_t i = 0; i < 3; ++i) {
    const auto& pg = job.pages[i];
    EXPECT_EQ(pg.before, *EscNotationToBytes(pages[i].tray)) << i;
    EXPECT_EQ(pg.pageSizeCode, sizeCodes[i]);
    EXPECT_EQ(pg.orientation, pages[i].orientation == DMORIENT_LANDSCAPE ? 1 : 0);
    EXPECT_EQ(pg.width, metrics[i].pageWidth);
    EXPECT_EQ(pg.height, metrics[i].pageHeight);
    // A 200 x 50 rectangle gives 10000 black pixels; the pixel at 100, 100 is black and the one at
    // 99, 100 is not, so the drawing is not shifted.
    EXPECT_EQ(pg.blackPixels, 200 * 50);
    EXPECT_TRUE(pg.Black(100, 100));
    EXPECT_FALSE(pg.Black(99, 100));
  }
  EXPECT_GT(metrics[2].pageWidth, metrics[2].pageHeight);  // A5 landscape
}

TEST_F(CupsPrinter, DriverQueueTakesNoPassThrough) {
  TJetDirectListener l;
  TCupsTestQueue off(TCupsTestQueue::GenericPcl, "kpcloff", l.Uri());
  // The queue is disabled, so no job reaches the listener even though a document is started and
  // then aborted.
  ASSERT_TRUE(off.Disable());
  TKespPrinter p;
  Select(p, off);
  p.BeginDoc_1();
  p.StartDoc_1();
  EXPECT_EQ(OutEscapeSequence(p, "#027&l1H"), 0);
  EXPECT_EQ(p.PassThrough("x"), 0);
  p.Abort();
  EXPECT_FALSE(p.Printing());
}

// The queue is disabled, so the document ended below stays queued instead of printing.
TEST_F(CupsPrinter, JobProtocolGuardsItsOrder) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "kraw", l.Uri());
  ASSERT_TRUE(q.Disable());
  TKespPrinter p;
  Select(p, q);
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(message([&] { p.NewPage_1(); }), "Der Drucker druckt aktuell nicht");
  EXPECT_EQ(message([&] { p.SetPageSizeEx(DMPAPER_A4, -1, -1); }), "Kein Druckauftrag begonnen.");
  // Valid indexes run from 0 to size minus 1, so size itself is refused.
  EXPECT_EQ(message([&] { p.SetPrinterIndex(static_cast<int>(p.Printers().size())); }),
            "Druckerindex außerhalb des zulässigen Bereichs");
  p.BeginDoc_1();
  EXPECT_EQ(message([&] { p.BeginDoc_1(); }), "Der Druckvorgang läuft");
  EXPECT_EQ(message([&] { p.SetPrinterIndex(0); }), "Der Druckvorgang läuft");
  p.StartDoc_1();
  // a page setup that is already in effect changes nothing
  int resets = p.DeviceResets();
  p.SetPageSizeEx(DMPAPER_A4, -1, -1);
  p.SetOrientationEx(DMORIENT_PORTRAIT);
  EXPECT_EQ(p.DeviceResets(), resets);
  p.SetPageSizeEx(DMPAPER_A5, 500, 500);  // sizes only count for user paper
  EXPECT_EQ(p.DeviceResets(), resets + 1);
  // 1480 matches A5's 148 mm width in tenths of a millimetre; the 500 x 500 passed with it is
  // ignored.
  EXPECT_EQ(p.Metrics().paperWidth, 1480);
  EXPECT_EQ(message([&] { p.SetOrientationEx(3); }), "Ungültige Seitenausrichtung (3).");
  p.SetPageSizeEx(DMPAPER_USER, 1000, 1500);
  EXPECT_EQ(p.Metrics().paperWidth, 1000);
  EXPECT_EQ(p.Metrics().paperHeight, 1500);
  p.NewPage_1();
  p.EndPage_1();
  p.EndDoc_1();
  EXPECT_FALSE(p.Printing());
  EXPECT_EQ(p.PageNumber(), 0);
}

TEST_F(CupsPrinter, EmptyTitleNamesTheJobUnknown) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "kraw", l.Uri());
  ASSERT_TRUE(q.Disable());  // the job stays in the queue
  TKespPrinter p;
  Select(p, q);
  // With the queue disabled, the ended job stays paused in position 1, where JobInfo can read its
  // title, copies and size.
  p.SetTitle("");
  p.SetCopies(2);
  p.BeginDoc();
  p.EndDoc();
  int id = p.JobID();
  ASSERT_GT(id, 0);
  TJobInfo rec = p.JobInfo(id);
  ASSERT_FALSE(rec.IsNull());
  EXPECT_EQ(rec.Document, "(unbekannt)");
  EXPECT_EQ(rec.PrinterName, q.Name());
  EXPECT_EQ(rec.DriverName, "Local Raw Printer");
  EXPECT_EQ(rec.Position, 1u);
  EXPECT_NE(rec.Parameters.find("copies=2"), std::string::npos) << rec.Parameters;
  EXPECT_TRUE(rec.Status & JOB_STATUS_PAUSED);
  EXPECT_GT(rec.Size, 0u);
  // deleting it from the queue leaves no record
  EXPECT_TRUE(p.DeleteJob(id));
  // The record is polled for up to 5 s instead of being checked once.
  EXPECT_TRUE(test::WaitUntil([&] { return p.JobInfo(id).IsNull(); }, 5s));
  EXPECT_TRUE(p.JobInfo(0).IsNull());
  EXPECT_TRUE(p.JobInfo(-1).IsNull());
  // A null record carries INT_MAX as its JobId.
  EXPECT_EQ(p.JobInfo(0).JobId, 2147483647);
}

TEST_F(CupsPrinter, AbortDropsTheJob) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "kraw", l.Uri());
  TKespPrinter p;
  Select(p, q);
  p.BeginDoc_1();
  p.StartDoc_1();
  int id = p.JobID();
  p.NewPage_1();
  // The job is aborted after a page has begun; its record must vanish, and 500 ms later the
  // listener must still have received nothing.
  p.Abort();
  EXPECT_FALSE(p.Printing());
  EXPECT_TRUE(p.JobInfo(id).IsNull());
  // a job that was never finished reaches no printer
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(l.JobCount(), 0u);
}

TEST_F(CupsPrinter, DefaultPrinterComesFromTheEnvironmentOrIsMissing) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "kraw", l.Uri());
  ASSERT_TRUE(q.Ok());
  // LPDEST is saved and restored afterwards; an originally empty value is restored as unset.
  std::string oldLpdest = std::getenv("LPDEST") ? std::getenv("LPDEST") : "";
  setenv("LPDEST", q.Name().c_str(), 1);
  {
    TKespPrinter p;
    EXPECT_EQ(p.PrinterIndex(), p.IndexOf(q.Name()));
    EXPECT_EQ(p.PrinterName(), q.Name());
    // Index -1 falls back to the default printer, which comes from LPDEST.
    p.SetPrinterIndex(-1);
    EXPECT_EQ(p.PrinterName(), q.Name());
  }
  setenv("LPDEST", "kein_solcher_drucker", 1);
  {
    TKespPrinter p;
    try {
      p.PrinterIndex();
      ADD_FAILURE() << "no error";
    } catch (const EPrinter& e) {
      EXPECT_STREQ(e.what(), "Zur Zeit ist kein Standard-Drucker gewählt");
    }
  }
  if (oldLpdest.empty())
    unsetenv("LPDEST");
  else
    setenv("LPDEST", oldLpdest.c_str(), 1);
}

}  // namespace
}  // namespace kesp

namespace kesp {
namespace {

// The driver queue's filters print a job on one paper: the job asks for the
// paper of its first page (pages of other sizes are fitted onto it).
TEST_F(CupsPrinter, DriverJobPrintsOnThePaperOfItsFirstPage) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::GenericPcl, "kpcl", l.Uri());  // A4 by default
  TKespPrinter p;
  Select(p, q);
  p.SetTitle("Formate");
  // The job's paper is set to A5 before the document begins, while the queue default is A4.
  p.SetPageSize(DMPAPER_A5, -1, -1);
  p.BeginDoc_1();
  p.StartDoc_1();
  for (int paper : {DMPAPER_A5, DMPAPER_A5}) {
    p.SetPageSizeEx(paper, -1, -1);
    p.NewPage_1();
    p.Canvas()->fillRect(0, 0, 300, 300, Qt::black);
    p.EndPage_1();
  }
  p.EndDoc_1();
  ASSERT_TRUE(l.WaitForJobs(1, 60s));
  std::string pcl = l.Jobs()[0];
  std::vector<std::string> sizes;
  // Collects the digit run between each three-byte prefix and a following 'A': the prefix followed
  // by "25A" yields "25". Both results must be 25, the code the tray test expects for its A5 page.
  for (size_t pos = 0; (pos = pcl.find("\x1B&l", pos)) != std::string::npos; pos += 3) {
    size_t end = pcl.find_first_not_of("0123456789", pos + 3);
    if (end != std::string::npos && pcl[end] == 'A') sizes.push_back(pcl.substr(pos + 3, end - pos - 3));
  }
  EXPECT_EQ(sizes, (std::vector<std::string>{"25", "25"}));
}

}  // namespace
}  // namespace kesp

namespace kesp {
namespace {

// A raw queue says nothing about its printer; its resolution can be set as a
// queue default (printer-resolution-default), else 300 dpi.
TEST_F(CupsPrinter, RawQueueResolutionFromTheQueueDefault) {
  TJetDirectListener l;
  // The resolution comes only from the queue option. At 600 dpi, A4 is 210 / 25.4 * 600 = 4961
  // pixels wide, and the offset doubles the 71 pixels seen at 300 dpi to 142.
  TCupsTestQueue q(TCupsTestQueue::Raw, "kraw", l.Uri(), {"printer-resolution-default=600dpi"});
  TKespPrinter p;
  Select(p, q);
  TPrinterMetrics m = p.Metrics();
  EXPECT_EQ(m.dpiX, 600);
  EXPECT_EQ(m.physicalWidth, 4961);
  EXPECT_EQ(m.offsetX, 142);
  // A document with no pages still arrives as one blank page of the metrics' width.
  p.BeginDoc();
  p.EndDoc();
  ASSERT_TRUE(l.WaitForJobs(1, 30s));
  test::TPclJob job;
  ASSERT_TRUE(test::DecodePcl(l.Jobs()[0], job, nullptr));
  EXPECT_EQ(job.dpi, 600);
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_EQ(job.pages[0].width, m.pageWidth);
  EXPECT_EQ(job.pages[0].blackPixels, 0);
}

}  // namespace
}  // namespace kesp
