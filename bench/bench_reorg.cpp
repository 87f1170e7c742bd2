// Reorganising the shared pictures every 50 documents while 10,000 demo
// documents are appended to one job (as the reprint run does): the time of
// all ReorgConstBitmaps calls together, once walking the whole job in every
// call (the remembered state dropped before each call) and once looking only
// at what was added since the previous call. The appending itself is not
// timed; it is reported as load_s. Both runs must end in the same job
// (checked by the saved bytes' size and hash, reported as result_hash).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "demo/demogenerator.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"

using namespace kesp;

namespace {

constexpr int kDocuments = 10000;
constexpr int kReorgEvery = 50;

const std::vector<std::string>& Bodies() {
  static const std::vector<std::string> bodies = [] {
    std::vector<std::string> b;
    b.reserve(kDocuments);
    for (int i = 0; i < kDocuments; ++i) b.push_back(GenerateDemoDocument(4711, i));
    return b;
  }();
  return bodies;
}

void Run(benchmark::State& state, bool full) {
  const auto& bodies = Bodies();
  using Clock = std::chrono::steady_clock;
  double loadSeconds = 0, reorgSeconds = 0;
  size_t pictures = 0, hash = 0;
  for (auto _ : state) {
    TDruckJob job;
    Clock::duration reorg{}, load{};
    for (int i = 0; i < kDocuments; ++i) {
      auto t0 = Clock::now();
      job.LoadFromStream(std::make_unique<TMemoryStream>(bodies[static_cast<size_t>(i)]), true);
      auto t1 = Clock::now();
      load += t1 - t0;
      if ((i + 1) % kReorgEvery == 0) {
        if (full) job.ForgetConstBitmapReorg();
        bool ok = job.ReorgConstBitmaps();
        reorg += Clock::now() - t1;
        if (!ok) state.SkipWithError("ReorgConstBitmaps failed");
      }
    }
    double r = std::chrono::duration<double>(reorg).count();
    state.SetIterationTime(r);
    reorgSeconds += r;
    loadSeconds += std::chrono::duration<double>(load).count();
    pictures = job.ConstGraphicList().size();
    TMemoryStream out;
    job.SaveToStream(out);
    hash = std::hash<std::string_view>{}(out.View());
  }
  double n = static_cast<double>(state.iterations());
  state.counters["load_s"] = loadSeconds / n;
  state.counters["reorg_s"] = reorgSeconds / n;
  state.counters["pictures"] = static_cast<double>(pictures);
  state.counters["result_hash"] = static_cast<double>(hash % 1000000007);
}

void BM_ReorgEvery50_FullWalk(benchmark::State& state) { Run(state, true); }
void BM_ReorgEvery50_Incremental(benchmark::State& state) { Run(state, false); }

}  // namespace

BENCHMARK(BM_ReorgEvery50_FullWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReorgEvery50_Incremental)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Bodies();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
