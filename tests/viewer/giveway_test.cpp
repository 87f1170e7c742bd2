// The render worker gives way to the user interface in the middle of a page
// and goes on afterwards, or starts over when the job changed meanwhile.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "common/bc_thread.h"
#include "printjob/modelgeneration.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/document/rendergate.h"
#include "viewer/renderservice.h"

using namespace kesp;
using namespace kesp::test;

namespace {

const QSize kSize(900, 1270);

// Wants pages of its own job; keeps the last image handed back.
class TImageClient : public TRenderClient {
 public:
  bool RenderAllowed() const override {
    ++looks;
    return true;
  }
  void RenderDone(const TRenderRequest& r, const QImage& image) override {
    ++done;
    page = r.page;
    last = image;
  }
  mutable std::atomic<int> looks{0};
  int done = 0;
  TPage* page = nullptr;
  QImage last;
};

// A page that takes a while to draw: two thousand texts.
TPage* AddSlowPage(TDruckJob& job) {
  TPage* p = job.NewPage(1, -1, "Langsam", false);
  auto h = std::make_unique<TTextFontHeight>();
  h->SetHeight(30);
  p->Add(std::move(h));
  for (int i = 0; i < 2000; ++i)
    p->Add(std::make_unique<TTextOutComponent>(p, 100 + (i % 40) * 45, 100 + (i / 40) * 50, "WWWWWWWW"));
  return p;
}

// With the gate held: lends it until a worker has started on the page and
// takes it back, so that the drawing gives way at its next poll point. (On a
// busy machine it may reach none within the grace period and be stopped
// instead, or even finish the page before the gate is back: then again.)
// drawnBefore: the service's count of images, moved on past such a page.
::testing::AssertionResult PauseInThePage(TRenderService& service, TImageClient& client, TPage* page,
                                          uint64_t& drawnBefore) {
  TModelGate& gate = TModelGate::Instance();
  const int pauses = gate.PauseCount();
  for (int round = 0; round < 40; ++round) {
    if (service.RenderedCount() != drawnBefore) {
      service.ForgetAll(&client);
      drawnBefore = service.RenderedCount();
    }
    service.SetWanted(&client, 0, {{page, kSize, 1, 0, 0, 0}});
    const int from = client.looks.load();
    bool started = true;
    gate.RunLent([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (client.looks.load() == from && (started = std::chrono::steady_clock::now() < until))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    });
    if (!started) return ::testing::AssertionFailure() << "the worker never looked at the page";
    if (gate.PauseCount() > pauses) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the drawing never gave way";
}

struct TChangeCase {
  const char* name;
  // Done on the user-interface thread while the drawing waits in the middle
  // of the page; returns the page still wanted (null: none).
  std::function<TPage*(TDruckJob&, TPage*, TRenderService&, TRenderClient&)> change;
  bool stops;  // the drawing has to start over (or end) afterwards
};

class GiveWay : public ::testing::TestWithParam<TChangeCase> {};

TEST_P(GiveWay, APausedDrawingGoesOnOnlyWhileTheJobIsUnchanged) {
  const TChangeCase& tc = GetParam();
  auto job = std::make_unique<TDruckJob>();
  AddDocuments(*job, {1});
  TPage* slow = AddSlowPage(*job);

  auto service = TRenderService::Acquire();
  TImageClient client;
  service->Register(&client);
  TModelGate& gate = TModelGate::Instance();
  gate.Take();
  uint64_t drawnBefore = service->RenderedCount();

  const int stops = gate.PauseStopCount();
  ASSERT_TRUE(PauseInThePage(*service, client, slow, drawnBefore));

  TPage* wanted = tc.change(*job, slow, *service, client);
  if (wanted) {
    // handed back after the event loop slept: as drawn in one go now
    ASSERT_TRUE(WaitUntil([&] { return client.done > 0; }, 30000));
    EXPECT_EQ(client.page, wanted);
    const QImage whole = TRenderService::DrawPageImage(*wanted, kSize, 1);
    ASSERT_EQ(client.last.size(), whole.size());
    EXPECT_TRUE(client.last == whole) << "the image differs from the page drawn in one go";
  } else {
    // the drawing ends without an image and without a second try
    ASSERT_TRUE(WaitUntil([&] { return gate.PauseStopCount() > stops; }, 30000));
    Pump(20);
    EXPECT_EQ(client.done, 0);
    EXPECT_EQ(service->PendingCount(), 0);
  }
  EXPECT_EQ(gate.PauseStopCount() - stops, tc.stops ? 1 : 0);
  if (!tc.stops) EXPECT_EQ(service->RenderedCount(), drawnBefore + 1) << "drawn more than once";
  service->Unregister(&client);
  job.reset();
  Pump(5);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, GiveWay,
    ::testing::Values(
        TChangeCase{"Nothing", [](TDruckJob&, TPage* slow, TRenderService&, TRenderClient&) { return slow; },
                    false},
        TChangeCase{"TextEdited",
                    [](TDruckJob&, TPage* slow, TRenderService&, TRenderClient&) {
                      static_cast<TTextOutComponent*>(slow->Items(1500))->SetText("Geändert");
                      return slow;
                    },
                    true},
        TChangeCase{"ComponentsDeleted",
                    [](TDruckJob&, TPage* slow, TRenderService&, TRenderClient&) {
                      while (slow->Count() > 2) slow->Delete(slow->Count() - 1);
                      return slow;
                    },
                    true},
        TChangeCase{"PageDeleted",
                    [](TDruckJob& job, TPage* slow, TRenderService& s, TRenderClient& c) -> TPage* {
                      s.ForgetPage(&c, slow);
                      job.DeletePage(job.IndexOf(slow));
                      return nullptr;
                    },
                    true},
        TChangeCase{"JobCleared",
                    [](TDruckJob& job, TPage*, TRenderService& s, TRenderClient& c) -> TPage* {
                      s.ForgetAll(&c);
                      job.Clear();
                      return nullptr;
                    },
                    true},
        TChangeCase{"AskedAgain",
                    // the same image wanted again: the drawing under way serves
                    [](TDruckJob&, TPage* slow, TRenderService& s, TRenderClient& c) {
                      s.SetWanted(&c, 0, {{slow, kSize, 1, 0, 0, 0}});
                      return slow;
                    },
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// The service stops (its workers are joined) while a drawing waits in the
// middle of a page, also while the user interface keeps the gate through a
// nested event loop.
TEST(GiveWayShutdown, APausedDrawingLetsTheServiceStop) {
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "gate kept" : "gate held");
    TDruckJob job;
    TPage* slow = AddSlowPage(job);
    auto service = TRenderService::Acquire();
    TImageClient client;
    service->Register(&client);
    TModelGate::Instance().Take();
    uint64_t drawnBefore = service->RenderedCount();
    ASSERT_TRUE(PauseInThePage(*service, client, slow, drawnBefore));
    {
      std::optional<TKeepGate> keep;
      if (kept) keep.emplace();
      service->Unregister(&client);
      service.reset();  // joins the workers; returns only when the paused one has ended
    }
    EXPECT_TRUE(TModelGate::Instance().GuiHolds());
    EXPECT_EQ(client.done, 0);
    const auto names = Tbc_Thread::ThreadNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "PageRenderThread"), 0) << "a worker is left";
  }
}

// Every change the viewer or the page building makes to a job counts.
TEST(ModelGeneration, ChangesToJobsPagesAndComponentsCount) {
  TDruckJob job;
  AddDocuments(job, {2});
  TPage* p = job.Pages(0);
  auto* text = static_cast<TTextOutComponent*>(p->Items(1));
  auto* height = static_cast<TTextFontHeight*>(p->Items(0));
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"NewPage", [&] { job.NewPage(1, -1, "Neu", false); }},
      {"NewFormular", [&] { job.NewFormular(-1); }},
      {"DeletePage", [&] { job.DeletePage(job.Count() - 1); }},
      {"Add", [&] { p->Add(std::make_unique<TTextOutComponent>(p, 1, 1, "x")); }},
      {"Delete", [&] { p->Delete(p->Count() - 1); }},
      {"SetText", [&] { text->SetText("anders"); }},
      {"SetX", [&] { text->SetX(500); }},
      {"SetHeight", [&] { height->SetHeight(90); }},
      {"TextReplace", [&] { p->TextReplace("anders", "wieder"); }},
      {"SetPageName", [&] { p->SetPageName("Umbenannt"); }},
      {"AddFormularLayer", [&] { p->AddFormularLayer(0); }},
      {"SetWatermark", [&] { job.SetWatermark("KOPIE"); }},
      {"PageClear", [&] { job.Pages(1)->Clear(); }},
      {"JobClear", [&] { job.Clear(); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    const uint64_t before = ModelGeneration();
    change();
    EXPECT_GT(ModelGeneration(), before);
  }
  // reading changes nothing
  AddDocuments(job, {1});
  const uint64_t before = ModelGeneration();
  (void)job.Pages(0)->Components().size();
  (void)job.Pages(0)->PageName();
  (void)job.ConstGraphicList().size();
  EXPECT_EQ(ModelGeneration(), before);
}

}  // namespace
