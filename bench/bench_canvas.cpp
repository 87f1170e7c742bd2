// Throughput of the canvas layer: text measuring and drawing, smooth stretch.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include "render/canvas/backends.h"
#include "render/pictures/smoothstretch.h"

using namespace kesp;

namespace {

// Every text benchmark uses this one line and counts its characters as items.
const QString kLine =
    QString::fromUtf8("Sehr geehrte Damen und Herren, anbei erhalten Sie die Abrechnung 2024.");

TKFont Arial(int height) {
  TKFont f;
  f.name = "Arial";
  f.height = height;
  return f;
}

// An A4 page mapped onto widthPx pixels.
void MapPage(TKCanvas& cv, int widthPx) {
  // The window is A4 in 0.1 mm units and the viewport keeps its aspect; for 1240 pixels the height
  // is 1240 * 2970 / 2100 = 1753 after integer division.
  cv.SetMapMode(gdi::MM_ISOTROPIC);
  cv.SetWindowExt(2100, 2970);
  cv.SetViewportExt(widthPx, widthPx * 2970 / 2100);
}

void BM_TextExtentLine(benchmark::State& state) {
  TKMeasureCanvas cv;
  // The page is mapped onto the measure canvas's own horizontal resolution.
  MapPage(cv, cv.GetDeviceCaps(gdi::HORZRES));
  cv.SetFont(Arial(40));
  for (auto _ : state) benchmark::DoNotOptimize(cv.GetTextExtent(kLine));
  state.SetItemsProcessed(state.iterations() * kLine.size());
}
BENCHMARK(BM_TextExtentLine);

// The character-wise path measures one character at a time.
void BM_TextWidthPerCharacter(benchmark::State& state) {
  TKMeasureCanvas cv;
  // No page mapping is set here, unlike BM_TextExtentLine.
  cv.SetFont(Arial(40));
  for (auto _ : state) {
    int x = 0;
    // Each character is measured as a string of its own, so the cost of each call is paid once per
    // character.
    for (QChar c : kLine) x += cv.TextWidth(QString(c));
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations() * kLine.size());
}
BENCHMARK(BM_TextWidthPerCharacter);

// One text line per call on an A4 page image at the given width in pixels
// (1240 = 150 dpi, 4961 = 600 dpi).
void BM_TextOutImage(benchmark::State& state) {
  const int width = int(state.range(0));
  // The image height is computed as in MapPage, so the page fills the image exactly.
  QImage img(width, width * 2970 / 2100, QImage::Format_RGB32);
  img.fill(Qt::white);
  TKImageCanvas cv(&img);
  MapPage(cv, width);
  cv.SetFont(Arial(40));
  cv.SetBkMode(gdi::TRANSPARENT);
  int y = 100;
  for (auto _ : state) {
    cv.TextOut(250, y, kLine);
    // Steps 45 units down and wraps from beyond 2800 back to 100, which keeps the text on the
    // page.
    y = y > 2800 ? 100 : y + 45;
  }
  state.SetItemsProcessed(state.iterations() * kLine.size());
}
BENCHMARK(BM_TextOutImage)->Arg(500)->Arg(1240)->Arg(2480)->Arg(4961);

void BM_TextOutPdf(benchmark::State& state) {
  // The file name holds the process id; the file is removed after the run.
  QString file = QString("/tmp/bench_canvas_%1.pdf").arg(qint64(QCoreApplication::applicationPid()));
  {
    TKPdfCanvas cv(file, 2100, 2970);
    MapPage(cv, cv.GetDeviceCaps(gdi::HORZRES));
    cv.SetFont(Arial(40));
    cv.SetBkMode(gdi::TRANSPARENT);
    // After 60 lines a new page begins; the 60th line is at y = 100 + 59 * 45 = 2755.
    int y = 100, lines = 0;
    for (auto _ : state) {
      cv.TextOut(250, y, kLine);
      y += 45;
      if (++lines == 60) {
        cv.NewPage(2100, 2970);
        y = 100;
        lines = 0;
      }
    }
    // Finish runs after the timed loop, and the canvas closes at the end of the block before its
    // file is removed.
    cv.Finish();
  }
  QFile::remove(file);
  state.SetItemsProcessed(state.iterations() * kLine.size());
}
BENCHMARK(BM_TextOutPdf);

QImage Photo(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x ^ y) & 255));
  return img;
}

void BM_SmoothStretch(benchmark::State& state) {
  const QImage src = Photo(int(state.range(0)), int(state.range(1)));
  const QSize dst(int(state.range(2)), int(state.range(3)));
  for (auto _ : state) benchmark::DoNotOptimize(SmoothStretch(src, dst));
  // Items are destination pixels, so the rate is pixels produced per second.
  state.SetItemsProcessed(state.iterations() * dst.width() * dst.height());
}
BENCHMARK(BM_SmoothStretch)
    ->Args({1200, 800, 400, 267})     // shrink by 3
    ->Args({300, 200, 1200, 800})     // enlarge by 4
    ->Args({2480, 3508, 1240, 1754})  // page image 300 -> 150 dpi
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Unknown command-line arguments end the program with 1 instead of being ignored.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
