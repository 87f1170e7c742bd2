#include <QElapsedTimer>
#include <QThread>
#include <random>

#include "common/bc_thread.h"

#include "printjob/demo/demogenerator.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/druckcontrol.h"
#include "viewer/joblists.h"
#include "viewer/rendergate.h"
#include "viewer/renderservice.h"

using namespace kesp;
using namespace kesp::test;

namespace {

[[maybe_unused]] ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new ViewerEnvironment);

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearPrintSettings();
    viewer = std::make_unique<TDruckControl>();
    viewer->resize(1000, 750);
    viewer->show();
  }
  void TearDown() override { viewer.reset(); }
  TDruckJob& Job() { return viewer->DruckJob(); }
  std::unique_ptr<TDruckControl> viewer;
};

TEST_F(RenderTest, TheWorkerDrawsOnlyWhileTheUserInterfaceSleeps) {
  GenerateDemoJob(Job(), 1, 5);
  Job().SetSeite(1);
  auto service = TRenderService::Acquire();
  ASSERT_TRUE(WaitUntil([&] { return viewer->MissingVisiblePages() == 0; }));
  const uint64_t before = service->RenderedCount();
  viewer->SetZoom(150);  // every image is wanted again
  // busy without sleeping: events are handled, the loop never waits
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_GT(viewer->PendingRenders(), 0);
  EXPECT_EQ(service->RenderedCount(), before);
  EXPECT_TRUE(TModelGate::Instance().GuiHolds());
  // asleep in the event loop: the images come
  ASSERT_TRUE(WaitUntil([&] { return viewer->MissingVisiblePages() == 0; }));
  EXPECT_GT(service->RenderedCount(), before);
}

TEST_F(RenderTest, PageImagesFollowZoomAndAreKeptWithinTheBudget) {
  GenerateDemoJob(Job(), 1, 3);
  Job().SetSeite(1);
  ASSERT_TRUE(WaitUntil([&] { return viewer->MissingVisiblePages() == 0; }));
  TMovePanel* panel = viewer->DocumentViewPageList().ViewPages()[0]->Panel();
  const QImage* img = viewer->ImageStore().PageImage(panel->Page());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->size(), panel->GetBoundsRect().size());
  viewer->SetZoom(50);
  ASSERT_TRUE(WaitUntil([&] { return viewer->MissingVisiblePages() == 0; }));
  EXPECT_EQ(viewer->ImageStore().PageImage(panel->Page())->width(), 249);
  viewer->ImageStore().Cache().SetMaxUseCache(0);
  EXPECT_EQ(viewer->ImageStore().Cache().Count(), 0);
  EXPECT_EQ(viewer->ImageStore().PageImage(panel->Page()), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return viewer->MissingVisiblePages() == 0 || viewer->PendingRenders() == 0; }));
}

TEST_F(RenderTest, ChangingTheJobWhileImagesAreWanted) {
  std::mt19937 rnd(7);
  for (int round = 0; round < 24; ++round) {
    switch (round % 4) {
      case 0: GenerateDemoJob(Job(), static_cast<uint64_t>(round), 20); break;
      case 1: Job().SetSeite(1 + static_cast<int>(rnd() % std::max(1, Job().Count()))); break;
      case 2: viewer->SetZoom(round % 8 == 2 ? -3 : 120); break;
      case 3:
        if (round % 8 == 7) viewer->Clear();
        else if (Job().Count() > 3) Job().DeletePage(Job().Count() / 2);
        break;
    }
    Pump(3 + static_cast<int>(rnd() % 10));
  }
  GenerateDemoJob(Job(), 99, 4);
  Job().SetSeite(Job().Count());
  ASSERT_TRUE(WaitUntil([&] { return viewer->MissingVisiblePages() == 0; }));
  EXPECT_EQ(viewer->DruckJobList()->Model()->Rows(), Job().Count());
  EXPECT_EQ(viewer->DocList()->Model()->Rows(), Job().AnzahlDokumente());
}

TEST_F(RenderTest, ASlowPageDoesNotHoldUpTheUserInterface) {
  // a page that takes long to draw at a large zoom
  TPage* p = Job().NewPage(1, -1, "Langsam", false);
  auto h = std::make_unique<TTextFontHeight>();
  h->SetHeight(30);
  p->Add(std::move(h));
  for (int i = 0; i < 8000; ++i)
    p->Add(std::make_unique<TTextOutComponent>(p, 100 + (i % 40) * 45, 100 + (i / 40) % 280 * 10, "WWWWWWWW"));
  Job().SetSeite(1);
  viewer->SetZoom(400);
  // a timer ticking every 10 ms while the page is wanted: each tick takes the
  // gate back, and a drawing that is not done by then is asked to stop
  int ticks = 0;
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  const int cancelsBefore = TModelGate::Instance().CancelCount();
  tick.start();
  ASSERT_TRUE(WaitUntil([&] { return TModelGate::Instance().CancelCount() > cancelsBefore; }, 30000));
  tick.stop();
  EXPECT_GT(ticks, 0);
  // with the operator still at work (an event every 100 ms), the page is finished
  ASSERT_TRUE(WaitUntil([&] { return viewer->MissingVisiblePages() == 0; }, 30000, 100));
}

TEST_F(RenderTest, WorkerThreadIsListed) {
  auto service = TRenderService::Acquire();
  const auto names = Tbc_Thread::ThreadNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "PageRenderThread"), names.end());
}

}  // namespace
