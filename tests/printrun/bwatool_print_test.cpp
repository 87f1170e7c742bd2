// bwatool print: a saved print file through a real cupsd, without a window.
#include <gtest/gtest.h>


#include "common/tempfile.h"
#include "printjob/druckjob.h"
#include "tests/printing/cups_fixture.h"
#include "tests/printing/pcl_decode.h"
#include "tests/render/testjobs.h"
#include "tests/support/toolrun.h"

namespace kesp {
namespace {

using namespace std::chrono_literals;
using test::TCupsTestQueue;
using test::TJetDirectListener;

using test::ToolRun;

// Every tool run goes through this wrapper, so the binary path and the 180000 limit given to
// RunTool stay the same.
ToolRun Tool(const QStringList& args) { return test::RunTool(BWATOOL_PATH, args, 180000); }

class BwatoolPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    // EnsureCupsd returns an empty string on success and the reason otherwise, which the assertion
    // prints.
    const std::string why = test::EnsureCupsd();
    ASSERT_TRUE(why.empty()) << why;
    test::EnsureRenderApp();
    // Two documents: 2 pages from tray 1, 3 pages.
    TDruckJob job;
    job.SetTitle("Werkzeug");
    // 2 + 3 = 5 pages; only the first page of the first document gets tray "Schacht 1", so
    // printing everything puts the tray code in front of exactly one page.
    for (int pages : {2, 3})
      for (int n = 1; n <= pages; ++n) {
        TPage* p = test::AddPage(job, n);
        test::AddText(*p, 500, 800, "Seite");
        if (n == 1 && pages == 2) p->PageBins().SEQUENZNAME = "Schacht 1";
      }
    // #027 in the stored sequence arrives as the byte 0x1B in the PCL, which is why the checks
    // search for \x1B&l1H.
    job.EnsurePrinterDeviceSequenzes().Add("Local Raw Printer", "Schacht 1", "#027&l1H");
    file = MakeTempFile(".bwa");
    // Removed so SaveToFile writes to a path where no file exists yet.
    std::remove(file.c_str());
    job.SaveToFile(file);
  }
  void TearDown() override { std::remove(file.c_str()); }
  QString File() const { return QString::fromStdString(file); }
  std::string file;
};

TEST_F(BwatoolPrint, PrintsAndReportsTheFinalState) {
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "ktool", l.Uri());
  ASSERT_TRUE(raw.Ok()) << raw.Error();
  const QString q = QString::fromStdString(raw.Name());
  // Expected results per option set: all 5 pages with 1 tray page; document 1 twice gives 4 pages
  // and 2 tray pages because its first page repeats; pages 2, 4 and 5 leave out page 1 and its
  // tray; page 3 of document 2 alone is a single page without tray.
  const struct {
    QStringList options;
    size_t pages;
    int trays;  // pages with the tray sequence in front
  } cases[] = {
      {{}, 5, 1},
      {{"--document", "1", "--copies", "2"}, 4, 2},
      {{"--pages", "2, 4-5"}, 3, 0},
      {{"--document", "2", "--pages", "3", "--marks", "kern686", "--duplex"}, 1, 0},
  };
  size_t jobs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.join(' ').toStdString());
    const ToolRun r = Tool(QStringList{"print", File(), "--printer", q} + c.options);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Ergebnis: Druck komplett"), std::string::npos) << r.out;
    // Each case adds one job at the listener, so the awaited count grows by one and the newest job
    // is the one decoded.
    ASSERT_TRUE(l.WaitForJobs(++jobs, 30s));
    test::TPclJob pcl;
    std::string error;
    ASSERT_TRUE(test::DecodePcl(l.Jobs().back(), pcl, &error)) << error;
    EXPECT_EQ(pcl.pages.size(), c.pages);
    int trays = 0;
    for (const auto& p : pcl.pages) trays += p.before.find("\x1B&l1H") != std::string::npos;
    EXPECT_EQ(trays, c.trays);
  }
}

TEST_F(BwatoolPrint, PagesDrawnOnSeveralThreadsSpoolTheSameBytes) {
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "ktoolthr", l.Uri());
  ASSERT_TRUE(raw.Ok()) << raw.Error();
  const QString q = QString::fromStdString(raw.Name());
  const QStringList selections[] = {
      {},
      {"--document", "1", "--copies", "2", "--marks", "kern686"},  // a page more than once
      {"--pages", "1-2, 4-5"},
  };
  size_t jobs = 0;
  for (const QStringList& selection : selections) {
    SCOPED_TRACE(selection.join(' ').toStdString());
    std::string first;
    // The same selection is printed with 1 and then 3 threads; the job of the first run is the
    // reference that the second must match byte for byte.
    for (const char* threads : {"1", "3"}) {
      SCOPED_TRACE(threads);
      const ToolRun r =
          Tool(QStringList{"print", File(), "--printer", q, "--threads", threads} + selection);
      EXPECT_EQ(r.code, 0) << r.out << r.err;
      ASSERT_TRUE(l.WaitForJobs(++jobs, 30s));
      if (first.empty())
        first = l.Jobs().back();
      else
        EXPECT_TRUE(l.Jobs().back() == first) << "the spooled PCL differs";
    }
  }
  // A thread count of 0 is refused with exit code 1.
  const ToolRun r = Tool({"print", File(), "--printer", q, "--threads", "0"});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
}

TEST_F(BwatoolPrint, FailuresGiveANonZeroExitCode) {
  TJetDirectListener l;
  TCupsTestQueue q(TCupsTestQueue::Raw, "ktoolw", l.Uri());
  // The disabled queue holds the job, so after the 3-second timeout the tool ends with exit code 3
  // and reports the job as still waiting.
  ASSERT_TRUE(q.Disable());
  const QString name = QString::fromStdString(q.Name());
  ToolRun r = Tool({"print", File(), "--printer", name, "--timeout", "3"});
  EXPECT_EQ(r.code, 3) << r.out << r.err;
  EXPECT_NE(r.out.find("Ergebnis: Druckauftrag wartet noch in der Warteschlange"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Letzte Meldung: Druck angehalten..."), std::string::npos) << r.out;

  // An unreadable range prints nothing and also exits with 3, while an unknown printer below gives
  // exit code 1.
  r = Tool({"print", File(), "--printer", name, "--pages", "5-"});
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("Seitenbereich \"5-\" kann nicht ausgewertet werden !"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("Ergebnis: Nichts zu Drucken!"), std::string::npos) << r.out;

  r = Tool({"print", File(), "--printer", "kein_solcher_drucker"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Drucker \"kein_solcher_drucker\" nicht gefunden"), std::string::npos);
}

}  // namespace
}  // namespace kesp
