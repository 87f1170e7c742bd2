// Marks of the pages of a print job: the job's mode, the sheet numbering of
// its tray sequences, front and back sides, form pages.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "printjob/druckjob.h"
#include "render/canvas/backends.h"
#include "render/marks/page_marks.h"
#include "tests/canvas/canvastest.h"

namespace kesp {
namespace {

struct JobPage {
  int documentPage;  // 1 starts a document
  std::string bin;   // tray sequence name
  bool landscape = false;
};

constexpr const char* kMarksDriver = "Kern Test Driver";

// A job of these pages in the inserter mode given; the bins "Duplex"
// (#027&l1S) and "Schacht 2" (#027&l4H) have sequences for kMarksDriver.
std::shared_ptr<TDruckJob> MakeMarksJob(const std::vector<JobPage>& pages, int mode) {
  auto job = std::make_shared<TDruckJob>();
  for (const auto& p : pages) {
    TPage* page = job->NewPage(p.documentPage, -1, "Brief", false);
    page->PageBins().SEQUENZNAME = p.bin;
    page->SetOrientation(p.landscape ? poLandscape : poPortrait);
  }
  auto& t = job->EnsurePrinterDeviceSequenzes();
  t.Add(kMarksDriver, "Duplex", "#027&l1S");
  t.Add(kMarksDriver, "Schacht 2", "#027&l4H");
  job->FormularDoPrintSteuerCodes = mode;
  return job;
}

const TPage& PageOf(const TDruckJob& job, int index) { return *job.Pages(index); }

std::set<int> OnPositions(const TPage& page, int mode) {
  std::set<int> r;
  const auto layouts = InserterMarkLayouts(MarkPageOf(page), mode, MarkSheetOf(page, kMarksDriver));
  if (layouts.empty()) return {-1};  // no marks at all
  for (int i : layouts.at(0).OnPositions()) r.insert(i);
  return r;
}

QImage Draw(const TPage& page, int mode) {
  QImage img = test::Blank(2100, 2970);
  TKImageCanvas cv(&img, 254);
  OutKuvertiersteuerzeichenForPage(cv, page, mode, kMarksDriver, false);
  return img;
}

QImage DrawDirect(const TMarkSheet& s, int mode) {
  QImage img = test::Blank(2100, 2970);
  TKImageCanvas cv(&img, 254);
  OutKuvertiersteuerzeichen(cv, TMarkPage{}, mode, s);
  return img;
}

// Document A: three pages, duplex from page 1 (sheets 1 front, 1 back, 2
// front); document B: one page. Three sheets in the job.
const std::vector<JobPage> kPages = {{1, "Duplex"}, {2, ""}, {3, ""}, {1, ""}};

TEST(PageMarks, SheetCountersOfTheJob) {
  test::EnsureApp();
  auto job = MakeMarksJob(kPages, imKern686);
  struct Row {
    bool front;
    int blatt, last, gesamt, negativ;
  } rows[] = {{true, 1, 2, 1, 3}, {false, 1, 2, 1, 3}, {true, 2, 2, 2, 2}, {true, 1, 1, 3, 1}};
  for (int i = 0; i < 4; ++i) {
    const TMarkSheet s = MarkSheetOf(PageOf(*job, i), kMarksDriver);
    EXPECT_EQ(s.Vorderseite, rows[i].front) << i;
    EXPECT_EQ(s.Blatt, rows[i].blatt) << i;
    EXPECT_EQ(s.LastBlatt, rows[i].last) << i;
    EXPECT_EQ(s.BlattGesamt, rows[i].gesamt) << i;
    EXPECT_EQ(s.BlattGesamtNegativ, rows[i].negativ) << i;
  }
}

TEST(PageMarks, PositionsPerModeAndPage) {
  test::EnsureApp();
  auto job = MakeMarksJob(kPages, imKern686);
  const std::vector<std::set<int>> kern = {
      {0, 2, 6, 10},  // job sheet 1 (v=1), first of its document
      {-1},           // back side: none
      {0, 3, 5, 10},  // job sheet 2, not first
      {0, 2, 3, 6},   // job sheet 3 (v=3), first; four bars, no parity
  };
  const std::vector<std::set<int>> zfalz = {
      {0, 1, 3, 4, 5, 9, 11, 13},  // 3 sheets left; the machine's last of its set
      {-1},
      {0, 1, 2, 4, 5, 9, 12, 13},  // 2 left; first of its set
      {0, 1, 4, 5, 9, 13},         // the job's last sheet
  };
  for (int i = 0; i < 4; ++i) {
    const TPage& p = PageOf(*job, i);
    EXPECT_EQ(OnPositions(p, imKern686), kern[size_t(i)]) << i;
    EXPECT_EQ(OnPositions(p, imHefterZFalz), zfalz[size_t(i)]) << i;
  }
}

// What reaches the canvas equals the machine routine with the page's counters.
TEST(PageMarks, DrawnLikeTheMachineRoutines) {
  test::EnsureApp();
  auto job = MakeMarksJob(kPages, imDS62);
  for (int mode : {imKern686AndFPi2000_2, imDS62, imHefterWickelfalz, imHefterZFalz}) {
    for (int i = 0; i < 4; ++i) {
      const TPage& p = PageOf(*job, i);
      const QImage got = Draw(p, mode);
      if (i == 1) {
        EXPECT_TRUE(test::InkBox(got).isNull()) << "back side, mode " << mode;
        continue;
      }
      EXPECT_EQ(got, DrawDirect(MarkSheetOf(p, kMarksDriver), mode)) << mode << " page " << i;
      EXPECT_FALSE(test::InkBox(got).isNull());
    }
  }
}

TEST(PageMarks, JobModeFormPagesAndNoMarks) {
  test::EnsureApp();
  auto job = MakeMarksJob(kPages, imNone);
  QImage img = test::Blank(2100, 2970);
  {
    TKImageCanvas cv(&img, 254);
    EXPECT_EQ(OutKuvertiersteuerzeichenForPage(cv, PageOf(*job, 0), false), 0);
    EXPECT_EQ(OutKuvertiersteuerzeichenForPage(cv, PageOf(*job, 0), imNoMarksImage,
                                               kMarksDriver, false),
              0);
    const TPage& form = *job->Formular(job->NewFormular(-1));
    EXPECT_EQ(OutKuvertiersteuerzeichenForPage(cv, form, imKern686, kMarksDriver, false), 0);
  }
  EXPECT_TRUE(test::InkBox(img).isNull());
  // The job's mode, with the current printer's driver (none here: every page a sheet).
  auto withMode = MakeMarksJob({{1, ""}, {2, ""}}, imFPi2000_2);
  QImage marked = test::Blank(2100, 2970);
  {
    TKImageCanvas cv(&marked, 254);
    EXPECT_EQ(OutKuvertiersteuerzeichenForPage(cv, PageOf(*withMode, 1), false), 1);
  }
  EXPECT_EQ(test::CountColour(marked, gdi::clBlack), 4 * 140 * 3);  // last sheet: all four
}

TEST(PageMarks, LandscapePageSize) {
  test::EnsureApp();
  auto job = MakeMarksJob({{1, "", true}}, imKern686);
  const TMarkPage m = MarkPageOf(PageOf(*job, 0));
  EXPECT_EQ(m.FullWidth, 2970);
  EXPECT_EQ(m.FullHeight, 2100);
  QImage img = test::Blank(2970, 2100);
  {
    TKImageCanvas cv(&img, 254);
    OutKuvertiersteuerzeichenForPage(cv, PageOf(*job, 0), imKern686, kMarksDriver, false);
  }
  // Synchron bar: 16.5 mm from the right edge of the landscape page.
  EXPECT_EQ(test::At(img, 2970 - 165 - 1, 2100 - 90), gdi::clBlack);
  EXPECT_EQ(test::At(img, 2970 - 165, 2100 - 90), gdi::clWhite);
}

}  // namespace
}  // namespace kesp
