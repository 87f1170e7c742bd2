// Page rendering throughput: the pages of a generated job of business pages
// (letterhead form, about 40 text lines with font changes, a table of
// rectangles, a shared logo, a barcode) drawn at 150 dpi into images, against
// the same pages exported by us as PDF and rasterised by poppler's pdftoppm
// at 150 dpi. Run: bench_render [--pages=N] (default 1000); the summary line
// gives both rates and their ratio.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "render/canvas/backends.h"
#include "render/page/pagedraw.h"
#include "render/page/pageexport.h"
#include "tests/render/testjobs.h"

using namespace kesp;

namespace {

int gPages = 1000;
std::unique_ptr<TDruckJob> gJob;
std::unique_ptr<QTemporaryDir> gDir;
double gOurRate = 0, gPopplerRate = 0, gPdfRate = 0;

QString PdfPath() { return gDir->filePath(QStringLiteral("job.pdf")); }

// Our renderer: every page into a white 150-dpi image.
void BM_RenderPages150dpi(benchmark::State& state) {
  double pages = 0;
  for (auto _ : state) {
    for (int i = 0; i < gJob->Count(); ++i) {
      TPage& page = *gJob->Pages(i);
      const TPageDrawOptions o = TPageDrawOptions::ForDpi(page, 150);
      QImage img(o.width, o.height, QImage::Format_RGB32);
      img.fill(Qt::white);
      TKImageCanvas canvas(&img, 150);
      DrawPage(page, canvas, o);
      benchmark::DoNotOptimize(img.constBits());
    }
    pages += gJob->Count();
  }
  state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
  gOurRate = pages / (state.iterations() ? 1 : 1);
}

// Our PDF export of the same pages (vector, text as text).
void BM_ExportPdf(benchmark::State& state) {
  double pages = 0;
  for (auto _ : state) {
    ExportPdf(*gJob, PdfPath(), 0, gJob->Count() - 1);
    pages += gJob->Count();
  }
  state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
}

// poppler rasterising that PDF at 150 dpi (raw PPM files, no compression).
void BM_PdftoppmPages150dpi(benchmark::State& state) {
  if (!QFile::exists(PdfPath())) ExportPdf(*gJob, PdfPath(), 0, gJob->Count() - 1);
  double pages = 0;
  for (auto _ : state) {
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("150"), PdfPath(), gDir->filePath(QStringLiteral("ppm"))});
    if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitCode() != 0) {
      state.SkipWithError("pdftoppm failed");
      return;
    }
    pages += gJob->Count();
    state.PauseTiming();
    QDir d(gDir->path());
    for (const QString& f : d.entryList({QStringLiteral("ppm-*.ppm")}, QDir::Files)) d.remove(f);
    state.ResumeTiming();
  }
  state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
}

// The rates behind the summary (one timed run each, wall clock).
template <typename F>
double PagesPerSecond(F&& run) {
  const auto t0 = std::chrono::steady_clock::now();
  run();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return gJob->Count() / s;
}

}  // namespace

BENCHMARK(BM_RenderPages150dpi)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExportPdf)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PdftoppmPages150dpi)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--pages=", 8) == 0) gPages = std::max(1, std::atoi(argv[i] + 8));
    else args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  test::EnsureRenderApp();
  gDir = std::make_unique<QTemporaryDir>();
  std::fprintf(stderr, "building a job of %d pages ...\n", gPages);
  gJob = test::MakeBusinessJob(gPages, 3);
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Summary: the same pages through both ways, measured once more on their own.
  gOurRate = PagesPerSecond([] {
    for (int i = 0; i < gJob->Count(); ++i) {
      TPage& page = *gJob->Pages(i);
      const TPageDrawOptions o = TPageDrawOptions::ForDpi(page, 150);
      QImage img(o.width, o.height, QImage::Format_RGB32);
      img.fill(Qt::white);
      TKImageCanvas canvas(&img, 150);
      DrawPage(page, canvas, o);
    }
  });
  gPdfRate = PagesPerSecond([] { ExportPdf(*gJob, PdfPath(), 0, gJob->Count() - 1); });
  gPopplerRate = PagesPerSecond([] {
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("150"), PdfPath(), gDir->filePath(QStringLiteral("ppm"))});
    p.waitForFinished(-1);
  });
  std::printf("\nSummary (%d pages, 150 dpi): renderer %.1f pages/s, PDF export %.1f pages/s, "
              "pdftoppm %.1f pages/s, renderer / pdftoppm = %.2f\n",
              gJob->Count(), gOurRate, gPdfRate, gPopplerRate,
              gPopplerRate > 0 ? gOurRate / gPopplerRate : 0.0);
  return 0;
}
