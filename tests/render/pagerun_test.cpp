// Pages drawn on several threads: the same images and the same carried
// state as one after another, pages handed back in order, bounded look-ahead,
// errors and stops.
#include <atomic>
#include <mutex>

#include "printjob/druckjob.h"
#include "render/page/drawcontext.h"
#include "render/page/pagerun.h"
#include "tests/render/render_fixture.h"

namespace kesp::test {
namespace {

class PageRunTest : public RenderTest {
 protected:
  // Business pages with texts that switch the carried state on some pages:
  // masked text from page 3 to page 6, inverse text from page 8 on, a font
  // height saved on page 10 and used on page 11, a font named on page 5.
  void SetUp() override {
    RenderTest::SetUp();
    owned = MakeBusinessJob(14, 3);
    TDruckJob& j = *owned;
    AddText(*j.Pages(2), 250, 2500, "<S+>geheim ab hier");
    AddText(*j.Pages(3), 250, 2500, "noch verdeckt");
    AddText(*j.Pages(4), 250, 2500, "<FONTCourier New>verdeckt in Courier");
    AddText(*j.Pages(5), 250, 2500, "verdeckt bis <S->hier");
    AddText(*j.Pages(7), 250, 2500, "<SELST>invers ab hier");
    AddText(*j.Pages(8), 250, 2500, "immer noch invers");
    AddText(*j.Pages(9), 250, 2500, "<FONTSIZE60><H+>halbe Höhe");
    AddText(*j.Pages(10), 250, 2500, "<H->gespeicherte Höhe");
  }

  struct TRun {
    std::vector<QImage> images;
    bool sensible = false, inverse = false;
    int savedHeight = 0;
    TPage* drawn = nullptr;
    std::vector<std::string> fonts;
  };

  TRun Run(int threads, int ahead = 0) {
    TDruckJob& j = *owned;
    j.fSensible = false;
    j.fActualDrawPage = nullptr;
    ResetTextState();
    TRun r;
    std::vector<int> order;
    DrawPagesInOrder(
        j, 0, j.Count() - 1, TPageRunOptions{threads, ahead},
        [](TPage& page, int) {
          TPageOutput o;
          o.image = RenderPageImage(page, 100, &o.warnings);
          return o;
        },
        [&](int i, TPageOutput& o) {
          order.push_back(i);
          r.images.push_back(o.image);
        });
    for (int i = 0; i < j.Count(); ++i) EXPECT_EQ(order.at(static_cast<size_t>(i)), i);
    r.sensible = j.fSensible;
    r.inverse = InverseText();
    r.savedHeight = SavedFontHeight();
    r.drawn = j.fActualDrawPage;
    r.fonts = j.FontList().Items();
    return r;
  }

  std::unique_ptr<TDruckJob> owned;
};

TEST_F(PageRunTest, SeveralThreadsDrawTheSamePagesAsOneAfterAnother) {
  const TRun serial = Run(1);
  ASSERT_EQ(serial.images.size(), 14u);
  // the codes had their effect: the state reached the end of the job
  EXPECT_FALSE(serial.sensible);
  EXPECT_TRUE(serial.inverse);
  EXPECT_EQ(serial.drawn, owned->Pages(13));
  // masked text on page 4 (carried from page 3) differs from page 4 drawn alone
  for (int threads : {2, 3, 5}) {
    SCOPED_TRACE(threads);
    const TRun parallel = Run(threads, 2);
    ASSERT_EQ(parallel.images.size(), serial.images.size());
    for (size_t i = 0; i < serial.images.size(); ++i)
      EXPECT_TRUE(parallel.images[i] == serial.images[i]) << "page " << i + 1;
    EXPECT_EQ(parallel.sensible, serial.sensible);
    EXPECT_EQ(parallel.inverse, serial.inverse);
    EXPECT_EQ(parallel.savedHeight, serial.savedHeight);
    EXPECT_EQ(parallel.drawn, serial.drawn);
    EXPECT_EQ(parallel.fonts, serial.fonts);
  }
}

TEST_F(PageRunTest, CarriedStateChangesThePageAfter) {
  // page 4 alone, without the masked text page 3 leaves, looks different
  const TRun serial = Run(1);
  owned->fSensible = false;
  ResetTextState();
  const QImage alone = RenderPageImage(*owned->Pages(3), 100);
  EXPECT_FALSE(alone == serial.images[3]);
}

TEST_F(PageRunTest, PagesThatMayChangeTheCarriedState) {
  struct Case {
    const char* text;
    bool changes;
  };
  const Case cases[] = {
      {"ohne Codes", false},          {"<F+>fett<F->", false},   {"<s+>klein geschrieben", true},
      {"<S->", true},                 {"<selst>", true},         {"<II3>", true},
      {"<H+>x<H->", true},            {"S+ ohne Klammer", false}, {"Seite #DOC_PAGE", false},
  };
  for (const Case& c : cases) {
    TDruckJob j;
    TPage* p = AddPage(j);
    AddText(*p, 10, 10, c.text);
    EXPECT_EQ(PageMayChangeCarriedState(*p), c.changes) << c.text;
  }
  // a code on the page's form counts for the page
  TDruckJob j;
  TPage* p = AddPage(j);
  const int nr = j.NewFormular(-1);
  AddText(*j.Formular(nr), 10, 10, "<S+>");
  p->SetFormularNr(nr);
  EXPECT_TRUE(PageMayChangeCarriedState(*p));
}

TEST_F(PageRunTest, LookAheadIsBoundedAndAnErrorStopsTheRunInOrder) {
  TDruckJob& j = *owned;
  std::atomic<int> made{0};
  std::atomic<int> handed{0};
  std::atomic<int> maxAhead{0};
  std::vector<int> done;
  try {
    DrawPagesInOrder(
        j, 0, j.Count() - 1, TPageRunOptions{2, 3},
        [&](TPage& page, int i) {
          const int ahead = ++made - handed.load();
          int m = maxAhead.load();
          while (ahead > m && !maxAhead.compare_exchange_weak(m, ahead)) {
          }
          if (i == 9) throw EKespError("Seite 10 kaputt");
          TPageOutput o;
          o.image = RenderPageImage(page, 30);
          return o;
        },
        [&](int i, TPageOutput&) {
          done.push_back(i);
          ++handed;
        });
    FAIL() << "no error";
  } catch (const EKespError& e) {
    EXPECT_STREQ(e.what(), "Seite 10 kaputt");
  }
  EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_LE(maxAhead.load(), 3);
}

TEST_F(PageRunTest, ListOfPagesCarriesTheStateInListOrder) {
  TDruckJob& j = *owned;
  // Page 6 (which ends the masked text) left out, page 4 twice, page 6 late.
  const std::vector<int> list = {0, 2, 3, 3, 4, 6, 7, 5, 11};
  auto run = [&](int threads) {
    j.fSensible = false;
    j.fActualDrawPage = nullptr;
    ResetTextState();
    std::vector<QImage> images;
    DrawPagesInOrder(
        j, list, TPageRunOptions{threads, 2},
        [](TPage& page, int) {
          TPageOutput o;
          o.image = RenderPageImage(page, 100);
          return o;
        },
        [&](int k, TPageOutput& o) {
          EXPECT_EQ(k, static_cast<int>(images.size()));
          images.push_back(o.image);
        });
    EXPECT_EQ(j.fActualDrawPage, j.Pages(11));
    return std::make_pair(images, j.fSensible);
  };
  const auto serial = run(1);
  ASSERT_EQ(serial.first.size(), list.size());
  EXPECT_FALSE(serial.second);  // page 6 came after all
  for (int threads : {2, 4}) {
    SCOPED_TRACE(threads);
    const auto parallel = run(threads);
    ASSERT_EQ(parallel.first.size(), list.size());
    for (size_t k = 0; k < list.size(); ++k)
      EXPECT_TRUE(parallel.first[k] == serial.first[k]) << "position " << k;
    EXPECT_EQ(parallel.second, serial.second);
  }
  // page 4 twice in the same state looks the same; page 7 is still masked
  // when page 6 did not come before it
  EXPECT_TRUE(serial.first[2] == serial.first[3]);
  const TRun all = Run(1);
  EXPECT_FALSE(serial.first[5] == all.images[6]);
  EXPECT_THROW(DrawPagesInOrder(
                   j, std::vector<int>{0, j.Count()}, TPageRunOptions{2, 2},
                   [](TPage&, int) { return TPageOutput{}; }, [](int, TPageOutput&) {}),
               std::out_of_range);
}

TEST_F(PageRunTest, CookieStopsTheRun) {
  TDrawCookie cookie;
  int done = 0;
  EXPECT_THROW(DrawPagesInOrder(
                   *owned, 0, owned->Count() - 1, TPageRunOptions{2, 2},
                   [](TPage& page, int) {
                     TPageOutput o;
                     o.image = RenderPageImage(page, 30);
                     return o;
                   },
                   [&](int, TPageOutput&) {
                     if (++done == 3) cookie.Abort();
                   },
                   &cookie),
               TDrawCancelled);
  EXPECT_EQ(done, 3);
  EXPECT_EQ(cookie.Progress(), 3);
}

TEST_F(PageRunTest, ErrorsTheDrawingGoesOnAfterReachTheCaller) {
  TDrawContext context = TDrawContext::FromProcess(nullptr);
  {
    TDrawContextScope scope(context);
    ReportDrawError("Source bitmap too small");
    ReportDrawError("Source bitmap too small");
  }
  EXPECT_EQ(context.cookie->ErrorCount(), 2);
  EXPECT_EQ(context.cookie->Errors(), std::vector<std::string>{"Source bitmap too small"});
  // outside a drawing the thread keeps them for the caller
  ReportDrawError("anderer Fehler");
  EXPECT_EQ(TakeLastDrawErrors(), std::vector<std::string>{"anderer Fehler"});
  EXPECT_TRUE(TakeLastDrawErrors().empty());
}

}  // namespace
}  // namespace kesp::test

namespace kesp::test {
namespace {

// A drawing reads the settings, the links and the text state of its
// context, not those of the process, and leaves the process alone.
TEST_F(RenderTest, ADrawingFollowsItsContextNotTheProcess) {
  TPage* p = Page(400, 300);
  AddText(*p, 20, 150, "<S+>verdeckt");
  AddText(*p, 20, 200, "Seite #DOC_PAGE");
  const QImage plain = Draw(*p);
  DrawSettings().DiagnosticOverlay = true;
  job.fSensible = false;
  const QImage overlay = Draw(*p);
  ASSERT_FALSE(overlay == plain);
  EXPECT_TRUE(job.fSensible);  // left by the drawing of its own
  DrawSettings().DiagnosticOverlay = false;
  job.fSensible = false;

  TDrawContext context = TDrawContext::FromProcess(&job);
  context.settings.DiagnosticOverlay = true;
  context.isolated = true;
  QImage viaContext;
  {
    TDrawContextScope scope(context);
    viaContext = Draw(*p);
  }
  EXPECT_TRUE(viaContext == overlay);
  // the carried state stayed in the context until it is written back
  EXPECT_TRUE(context.text.sensible);
  EXPECT_EQ(context.drawPage, p);
  EXPECT_FALSE(job.fSensible);
  context.WriteBack();
  EXPECT_TRUE(job.fSensible);
  EXPECT_EQ(job.fActualDrawPage, p);
}

}  // namespace
}  // namespace kesp::test
