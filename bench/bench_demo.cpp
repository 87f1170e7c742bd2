// Building pages: the demo generator (10,000 documents, pages per second),
// archive blobs for the demo database, and wrapping text on its own.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "pagebuild/jobbuilder.h"
#include "demo/demogenerator.h"
#include "printjob/druckjob.h"
#include "render/page/renderhooks.h"

using namespace kesp;

namespace {

// 10,000 documents in jobs of 500 documents (a job is emptied as a reprint
// slice would be); counts pages built per second.
void BM_DemoGenerator10000(benchmark::State& state) {
  const int documents = static_cast<int>(state.range(0));
  int64_t pages = 0;
  for (auto _ : state) {
    TDruckJob job;
    TDemoGenerator gen(job, 2024);
    for (int i = 0; i < documents; ++i) {
      if (i % 500 == 0) job.Clear();
      pages += gen.AddDocument(i);
    }
  }
  state.counters["pages"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kAvgIterations);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["docs/s"] =
      benchmark::Counter(static_cast<double>(documents) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoGenerator10000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One document as a stored archive blob (what the demo database holds).
void BM_DemoArchiveBlob(benchmark::State& state) {
  int i = 0;
  int64_t bytes = 0;
  for (auto _ : state) bytes += static_cast<int64_t>(GenerateDemoDocument(2024, i++).size());
  state.counters["docs/s"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
  state.counters["bytes/doc"] = benchmark::Counter(static_cast<double>(bytes) / std::max(1, i));
}
BENCHMARK(BM_DemoArchiveBlob)->Unit(benchmark::kMillisecond)->UseRealTime();

// A justified paragraph of 12 lines with inline codes.
void BM_OutTextForm(benchmark::State& state) {
  TDruckJob job;
  TJobBuilder b(job);
  b.NewPage(1, -1, "Bench", true);
  b.FontName("Arial");
  b.FontHeight(40);
  std::string text;
  for (int i = 0; i < 8; ++i)
    text += "Die Abgaben werden zu den angegebenen <F+>Fälligkeitsterminen<F-> erhoben und sind ohne weitere "
            "Aufforderung zu zahlen. ";
  int64_t lines = 0;
  for (auto _ : state) {
    const int before = job.PageList()->Count();
    b.OutTextForm(250, 300, text, 1600, 3, 100000);
    lines += job.PageList()->Count() - before;
    if (job.PageList()->Count() > 5000) b.NewPage(1, -1, "Bench", false);
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OutTextForm)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  InstallRenderHooks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
