#include <QElapsedTimer>
#include <QThread>
#include <random>
#include <thread>

#include "common/bc_thread.h"

#include "demo/demogenerator.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/druckcontrol.h"
#include "viewer/joblists.h"
#include "viewer/document/rendergate.h"
#include "viewer/renderservice.h"

using namespace kesp;
using namespace kesp::test;

namespace {

class RenderTest : public ShownViewerTest {
 protected:
  RenderTest() : ShownViewerTest(QSize(1000, 750)) {}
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
  // with room again the pages in sight are drawn again
  viewer->ImageStore().Cache().SetMaxUseCache(64);
  viewer->ScrollBox()->RequestRepaint();  // the viewer looks at the page area again
  ASSERT_TRUE(WaitUntil([&] { return viewer->MissingVisiblePages() == 0; }));
  EXPECT_EQ(viewer->ImageStore().PageImage(panel->Page())->width(), 249);
}

TEST_F(RenderTest, ABudgetSmallerThanAPageInSightDrawsThePagesInSightOnlyOnce) {
  GenerateDemoJob(Job(), 1, 3);
  Job().SetSeite(1);
  viewer->SetZoom(150);
  ASSERT_TRUE(WaitUntil([&] { return viewer->MissingVisiblePages() == 0 && viewer->PendingRenders() == 0; }));
  const QRect view = viewer->ScrollBox()->GetViewRect();
  std::vector<TPage*> inSight;
  for (const auto& vp : viewer->DocumentViewPageList().ViewPages())
    if (vp->Panel()->GetBoundsRect().intersects(view)) inSight.push_back(vp->Page());
  ASSERT_FALSE(inSight.empty());
  const QImage* img = viewer->ImageStore().PageImage(inSight.front());
  ASSERT_NE(img, nullptr);
  ASSERT_GT(2LL * img->width() * img->height(), 1048576LL);  // one page alone is over the budget

  auto service = TRenderService::Acquire();
  const uint64_t before = service->RenderedCount();
  viewer->ImageStore().Cache().SetMaxUseCache(1);  // the images go at once
  EXPECT_EQ(viewer->ImageStore().PageImage(inSight.front()), nullptr);
  viewer->ScrollBox()->RequestRepaint();  // the viewer looks at the page area again
  // settled: each page in sight drawn again and nothing left to draw
  ASSERT_TRUE(WaitUntil([&] {
    return service->RenderedCount() >= before + inSight.size() && viewer->PendingRenders() == 0;
  }));
  const uint64_t settled = service->RenderedCount();
  for (int round = 0; round < 40; ++round) Pump(5);
  EXPECT_EQ(service->RenderedCount(), settled) << "pages drawn again and again";
  EXPECT_EQ(viewer->MissingVisiblePages(), 0);
  for (TPage* p : inSight) EXPECT_NE(viewer->ImageStore().PageImage(p), nullptr);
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
  // gate back, and the drawing gives way (or, reaching no poll point in
  // time, is asked to stop)
  TModelGate& gate = TModelGate::Instance();
  int ticks = 0;
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  const int cancelsBefore = gate.CancelCount();
  const int pausesBefore = gate.PauseCount();
  tick.start();
  ASSERT_TRUE(WaitUntil(
      [&] { return ticks > 2 && (gate.PauseCount() > pausesBefore || gate.CancelCount() > cancelsBefore); },
      30000));
  tick.stop();
  EXPECT_GT(ticks, 0);
  // with the operator still at work (an event every 100 ms), the page is
  // finished, and the user interface never waited for it longer than a frame
  gate.ResetLongestWait();
  const int stopsBefore = gate.PauseStopCount();
  ASSERT_TRUE(WaitUntil([&] { return viewer->MissingVisiblePages() == 0; }, 30000, 100));
  const int64_t longestMs = gate.LongestWaitNs() / 1000000;
  RecordProperty("longest_gate_wait_ms", std::to_string(longestMs));
  std::printf("longest wait for the gate: %.3f ms, gave way %d times, stopped %d times\n",
              gate.LongestWaitNs() / 1e6, gate.PauseCount() - pausesBefore, gate.CancelCount() - cancelsBefore);
  // (about a frame; the bound leaves room for a machine busy with other
  // work, a page that is waited for until it is done takes far longer)
  EXPECT_LT(longestMs, 4 * TModelGate::kGrace.count());
  // the job did not change: every time it gave way the drawing went on
  EXPECT_EQ(gate.PauseStopCount(), stopsBefore);
}

// A client of the render service that wants every page of its own job and
// counts how often the worker looked for work (it does so holding the gate).
class TCountingClient : public TRenderClient {
 public:
  bool RenderAllowed() const override {
    ++looks;
    return true;
  }
  void RenderDone(const TRenderRequest&, const QImage&) override { ++done; }
  mutable std::atomic<int> looks{0};
  int done = 0;
};

TEST(RenderGate, AWaitingUserInterfaceGetsTheGateBeforeTheNextDrawing) {
  TDruckJob job;
  AddDocuments(job, {400});
  auto service = TRenderService::Acquire();
  TCountingClient client;
  service->Register(&client);
  std::vector<TRenderRequest> wanted;
  for (int i = 0; i < job.Count(); ++i) wanted.push_back({job.Pages(i), QSize(500, 707), 1, 0, 0, 0});
  service->SetWanted(&client, 0, std::move(wanted));
  TModelGate& gate = TModelGate::Instance();
  gate.Take();  // held by this thread from here on, except while lent
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // the worker draws one small page after the other while the gate is lent
    const int from = client.looks.load();
    int before = 0;
    bool busy = true;
    gate.RunLent([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (client.looks.load() < from + 3 && (busy = std::chrono::steady_clock::now() < until))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      before = client.looks.load();
    });
    ASSERT_TRUE(busy) << "looks " << client.looks.load() << " pending " << service->PendingCount() << " done "
                      << client.done;
    // taking it back: the drawing under way may end, no further one starts
    EXPECT_TRUE(gate.GuiHolds());
    EXPECT_LE(client.looks.load() - before, 2);
  }
  service->Unregister(&client);
}

TEST_F(RenderTest, WorkerThreadIsListed) {
  auto service = TRenderService::Acquire();
  const auto names = Tbc_Thread::ThreadNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "PageRenderThread"), names.end());
}

}  // namespace
