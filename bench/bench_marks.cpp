// Drawing pages with inserter marks against drawing them without: a demo job
// of 10,000 pages (its tray and duplex sequences in the job's table, a
// queue's tray table beside them) drawn
// at 40 dpi, once with the Kern 686 marks (each front side needs the page's
// sheet numbers in the whole job) and once without marks. The sheet numbering
// is made once per job and kept, so both should take about the same time.
// Run: bench_marks [--pages=N] (default 10000); the summary line gives both
// times and their ratio.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "demo/demogenerator.h"
#include "device/queuesettings.h"
#include "printjob/druckjob.h"
#include "render/canvas/backends.h"
#include "render/marks/page_marks.h"
#include "render/page/pagedraw.h"
#include "render/page/renderhooks.h"
#include "render/page/renderlinks.h"

using namespace kesp;

namespace {

constexpr double kDpi = 40;
int gPages = 10000;
std::unique_ptr<TDruckJob> gJob;
double gWith = 0, gWithout = 0, gWithCpu = 0, gWithoutCpu = 0;
double gLastCpu = 0;

// Draws every page once; returns the seconds taken (and the processor
// seconds in gLastCpu: the machine may be shared).
double DrawAll(int mode) {
  gJob->FormularDoPrintSteuerCodes = mode;
  const std::clock_t c0 = std::clock();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < gJob->Count(); ++i) {
    TPage& page = *gJob->Pages(i);
    const TPageDrawOptions o = TPageDrawOptions::ForDpi(page, kDpi);
    QImage img(o.width, o.height, QImage::Format_RGB32);
    img.fill(Qt::white);
    TKImageCanvas canvas(&img, kDpi);
    DrawPage(page, canvas, o);
    benchmark::DoNotOptimize(img.constBits());
  }
  gLastCpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_DrawWithoutMarks(benchmark::State& state) {
  for (auto _ : state) {
    gWithout = DrawAll(0);
    gWithoutCpu = gLastCpu;
    state.SetIterationTime(gWithout);
  }
  state.counters["pages"] = gJob->Count();
}

void BM_DrawWithKern686Marks(benchmark::State& state) {
  for (auto _ : state) {
    gWith = DrawAll(1);
    gWithCpu = gLastCpu;
    state.SetIterationTime(gWith);
  }
  state.counters["pages"] = gJob->Count();
}

}  // namespace

BENCHMARK(BM_DrawWithoutMarks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DrawWithKern686Marks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--pages=", 8) == 0) gPages = std::max(1, std::atoi(argv[i] + 8));
    else args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qargc = 1;
  QGuiApplication app(qargc, argv);
  InstallRenderHooks();
  // The marks count the sheets of the demo's own driver (as a queue whose
  // driver name is set to it would), with the paper source commands of a
  // raw queue's tray table (letterhead from tray 1, plain paper from tray 2).
  static TSheetTrays trays;
  trays.queue = "bench";
  trays.settings.trays = {{"Briefbogen", "Tray1"}, {"Briefbogen Duplex", "Tray1"},
                          {"Normalpapier", "Tray2"}};
  trays.sources.sources = {{"Tray1", "Tray 1", 8}, {"Tray2", "Tray 2", 1}};
  trays.sources.matchByName = false;
  trays.MakeKey();
  RenderLinks().DrawInserterMarks = [](TKCanvas& canvas, const TPage& page) {
    OutKuvertiersteuerzeichenForPage(canvas, page, page.DruckJob()->FormularDoPrintSteuerCodes,
                                     kDemoDrivers[0], false, &trays);
  };
  gJob = std::make_unique<TDruckJob>();
  {
    TDemoGenerator gen(*gJob, 4711);
    for (int d = 0; gJob->Count() < gPages; ++d) gen.AddDocument(d);
  }
  while (gJob->Count() > gPages) gJob->DeletePage(gJob->Count() - 1);
  std::fprintf(stderr, "demo job: %d pages in %d documents\n", gJob->Count(), gJob->AnzahlDokumente());
  DrawAll(0);  // warms the font and picture caches for both runs
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nSummary (%d demo pages, %.0f dpi): without marks %.2f s (CPU %.2f s), with Kern 686 "
              "marks %.2f s (CPU %.2f s), ratio %.3f (CPU %.3f)\n",
              gJob->Count(), kDpi, gWithout, gWithoutCpu, gWith, gWithCpu,
              gWithout > 0 ? gWith / gWithout : 0.0, gWithoutCpu > 0 ? gWithCpu / gWithoutCpu : 0.0);
  return 0;
}
