// Barcodes drawn per second: a page of 20 Code 128 symbols at 300 dpi.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <string>
#include <vector>

#include "render/barcode/barcode_canvas.h"
#include "render/barcode/barcode_prn.h"
#include "render/canvas/backends.h"

namespace {

using namespace kesp;

// The fields and the text of each symbol, paired by index.
struct Page {
  std::vector<TBarCodePrnFields> fields;
  std::vector<std::string> texts;
};

// Two columns of ten symbols on an A4 page, 90 x 15 mm boxes.
Page MakePage(double grad, bool drawText) {
  Page p;
  // With 0.1 mm units the left edge is 150 or 1150 and rows are 270 apart, so symbol 19 sits at
  // top 200 + 9 * 270 = 2630.
  for (int i = 0; i < 20; ++i) {
    TBarCodePrnFields f;
    f.fType = bct_Code128B;
    f.left = 150 + (i % 2) * 1000;
    f.Top = 200 + (i / 2) * 270;
    f.Width = 900;
    f.Height = 150;
    f.fGrad = grad;
    f.fDrawText = drawText;
    f.fFontName = "Arial";
    f.fFontSize = 30;
    p.fields.push_back(f);
    char buf[32];
    // For i = 2 this gives "KESP-001074-0026" (1000 + 74, 2 * 13).
    std::snprintf(buf, sizeof buf, "KESP-%06d-%04d", 1000 + 37 * i, i * 13);
    p.texts.push_back(buf);
  }
  return p;
}

void DrawPage(benchmark::State& state, double grad, bool drawText) {
  const Page page = MakePage(grad, drawText);
  // The image is allocated and cleared once outside the loop, so each iteration paints over the
  // same pixels and clearing is not timed.
  QImage img(2480, 3508, QImage::Format_RGB32);  // A4 at 300 dpi
  img.fill(Qt::white);
  for (auto _ : state) {
    // The canvas is built anew in each iteration, so its setup is part of the time. Mapping 254
    // logical units to 300 pixels makes one unit 0.1 mm at 300 dpi, since an inch is 25.4 mm.
    TKImageCanvas canvas(&img, 300);
    canvas.SetMapMode(gdi::MM_ISOTROPIC);
    canvas.SetWindowExt(254, 254);
    canvas.SetViewportExt(300, 300);
    for (size_t i = 0; i < page.fields.size(); ++i) {
      auto r = DrawBarCodePrn(canvas, page.fields[i], page.texts[i]);
      benchmark::DoNotOptimize(r);
    }
  }
  // Items are symbols, so the rate reads as symbols drawn per second.
  state.SetItemsProcessed(state.iterations() * int64_t(page.fields.size()));
}

void BM_Code128PageWithText(benchmark::State& s) { DrawPage(s, 0.0, true); }
void BM_Code128PageNoText(benchmark::State& s) { DrawPage(s, 0.0, false); }
void BM_Code128PageRotated90(benchmark::State& s) { DrawPage(s, 90.0, true); }

// Layout only (encoding, module width, polygons, text anchors), no painting.
void BM_Code128Layout(benchmark::State& state) {
  const Page page = MakePage(0.0, true);
  TBarcodeFont font;
  font.Height = 30;
  // The measure canvas supplies text metrics without any paint device, which keeps painting out of
  // this benchmark.
  TKMeasureCanvas canvas;
  const TCanvasBarcodeTextMetrics metrics(canvas, font);
  for (auto _ : state) {
    for (size_t i = 0; i < page.fields.size(); ++i) {
      auto r = LayoutBarCodePrn(page.fields[i], page.texts[i], font, metrics);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(page.fields.size()));
}

BENCHMARK(BM_Code128PageWithText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Code128PageNoText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Code128PageRotated90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Code128Layout)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Uses the offscreen platform unless one is set, so the benchmark runs without a display; the
  // QGuiApplication must exist before fonts are used.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
