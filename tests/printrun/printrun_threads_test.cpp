// The print run on a raw queue draws its pages on worker threads and hands
// the finished images to the printer in page order: the spooled PCL is the
// same byte for byte as with every page drawn on the calling thread,
// including the masked text carried from page to page (switched by page
// texts and by a form), trays, sizes, inserter marks and a skipped page.
#include <gtest/gtest.h>

#include "common/userio.h"
#include "device/kespprinter.h"
#include "device/pcl_sink.h"
#include "printing/printrun.h"
#include "printing/printselection.h"
#include "printjob/druckjob.h"
#include "render/marks/marks.h"
#include "tests/printing/cups_fixture.h"
#include "tests/printing/pcl_decode.h"
#include "tests/printrun/printrun_fixture.h"
#include "tests/render/testjobs.h"

namespace kesp {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRawDriver = "Local Raw Printer";

// Our PCL sink, counting the pages that arrived as finished images.
class TCountingPclSink : public TPclSpoolSink {
 public:
  bool TakePageImage(QImage& image) override {
    const bool taken = TPclSpoolSink::TakePageImage(image);
    if (taken) ++taken_;
    return taken;
  }
  int taken_ = 0;
};

using PrintRunThreads = test::CupsPrintRunTest;

TEST_F(PrintRunThreads, PagesDrawnOnWorkersSpoolTheSameBytesAsOnOneThread) {
  test::TJetDirectListener l;
  test::TCupsTestQueue raw(test::TCupsTestQueue::Raw, "kthreads", l.Uri());
  ASSERT_TRUE(raw.Ok()) << raw.Error();
  Printer().Refresh();
  ASSERT_GE(Printer().IndexOf(raw.Name()), 0);
  Printer().SetPrinterIndex(Printer().IndexOf(raw.Name()));

  TDruckJob job;
  job.SetTitle("Bescheide");
  // A form that switches the masked text off before the page's own texts.
  const int unmask = job.NewFormular(-1);
  test::AddText(*job.Formular(unmask), 100, 100, "<S->");
  const int letterhead = job.NewFormular(-1);
  test::AddText(*job.Formular(letterhead), 200, 150, "<F+>Stadtkasse Musterstadt");
  test::AddFilledRect(*job.Formular(letterhead), 200, 250, 1500, 20, gdi::clBlack);
  const char* const probe = "<F+>Kundennummer 4711 M\xFCller";
  struct PageSpec {
    int intern;
    const char* text;
    int form;  // -1: none
    bool landscape;
    bool a5;
    const char* tray;
  };
  const PageSpec pages[] = {
      {1, "Anschreiben <S+>verdeckt ab hier", letterhead, false, false, ""},
      {2, probe, -1, false, false, ""},                      // masked (page 1)
      {3, "<F->noch verdeckt", letterhead, true, false, "Schacht 4"},
      {1, probe, unmask, false, false, ""},                  // the form unmasks
      {2, "<S+>wieder verdeckt", -1, false, true, "Schacht 4"},
      {3, "<S->hier nicht gedruckt", -1, false, false, ""},  // left out of the plan
      {1, probe, -1, false, false, ""},                      // masked (page 5)
      {2, "Ende <S->", letterhead, false, false, ""},
  };
  for (const PageSpec& s : pages) {
    TPage* p = test::AddPage(job, s.intern);
    if (s.a5) p->PaperDimension().SetStored(11, 1480, 2100);
    p->SetOrientation(s.landscape ? TPrinterOrientation::poLandscape
                                  : TPrinterOrientation::poPortrait);
    if (s.form >= 0) p->SetFormularNr(s.form);
    p->PageBins().SEQUENZNAME = s.tray;
    test::AddText(*p, 300, 600, s.text);
    test::AddText(*p, 300, 900, "Seite #DOC_PAGE von #DOC_PAGES");
  }
  job.EnsurePrinterDeviceSequenzes().Add(kRawDriver, "Schacht 4", "#027&l4H");
  job.FormularDoPrintSteuerCodes = imKern686;

  TPrintSelection selection;
  selection.choice = TPrintChoice::AllDocPages;
  selection.editPagesAll = "1-5,7-8";
  selection.pageCounts = PageCountEntries(job);
  const TPrintPlan plan = PlanPages(job, selection);
  ASSERT_EQ(plan.PageCount(), 7);

  CapturingUserIO io;
  ScopedUI ui(&io);
  struct Run {
    int threads;
    int imagesTaken;
  };
  const Run runs[] = {{1, 0}, {2, 7}, {4, 7}};
  std::vector<std::string> spooled;
  for (const Run& r : runs) {
    SCOPED_TRACE(r.threads);
    job.fSensible = false;
    auto sink = std::make_shared<TCountingPclSink>();
    Printer().SetSpoolSink(sink);
    TPrintJobFollow follow;
    TPrintRun run(job, follow);
    run.Options.tracePrinting = 2;
    run.Options.drawThreads = r.threads;
    const TPrintRunState state = run.Execute(plan, "Bescheide");
    ASSERT_EQ(state, TPrintRunState::Spooled) << PrintRunStateText(state);
    EXPECT_TRUE(io.messages.empty()) << io.messages[0].text;
    EXPECT_EQ(run.PagesSent(), 7);
    EXPECT_EQ(sink->taken_, r.imagesTaken);
    // the masked text the last page left stays switched off, as one after another
    EXPECT_FALSE(job.fSensible);
    ASSERT_TRUE(l.WaitForJobs(spooled.size() + 1, 30s));
    spooled.push_back(l.Jobs().back());
  }

  // The pages show what the carried state did: the probe is masked on the
  // second and sixth printed page and plain where the form unmasked it.
  test::TPclJob pcl;
  std::string error;
  ASSERT_TRUE(test::DecodePcl(spooled[0], pcl, &error)) << error;
  ASSERT_EQ(pcl.pages.size(), 7u);
  // (a masked line is a black bar: about 2,000 pixels more at 300 dpi)
  EXPECT_GT(pcl.pages[1].blackPixels, pcl.pages[3].blackPixels + 1500);
  EXPECT_GT(pcl.pages[5].blackPixels, pcl.pages[3].blackPixels + 1500);
  EXPECT_NE(pcl.pages[2].before.find("\x1B&l4H"), std::string::npos);
  EXPECT_NE(pcl.pages[4].before.find("\x1B&l4H"), std::string::npos);
  EXPECT_GT(pcl.pages[2].width, pcl.pages[2].height);

  for (size_t i = 1; i < spooled.size(); ++i) {
    SCOPED_TRACE(runs[i].threads);
    EXPECT_EQ(spooled[i].size(), spooled[0].size());
    EXPECT_TRUE(spooled[i] == spooled[0]) << "the spooled PCL differs";
  }
}

}  // namespace
}  // namespace kesp
