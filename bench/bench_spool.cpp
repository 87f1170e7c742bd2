// Spooling speed: the PCL raster writer alone, and whole jobs through cupsd
// to a JetDirect listener (timed until the listener has the last byte).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>

#include "device/kespprinter.h"
#include "device/paper.h"
#include "device/pcl_writer.h"
#include "tests/printing/cups_fixture.h"

namespace kesp {
namespace {

using namespace std::chrono_literals;

// A letter-like page: header rule, address block, 50 lines of text, a grey box.
void DrawDemoPage(QPainter& p, int width, int dpi, int number) {
  // Pixels per millimetre, about 11.81 at 300 dpi; all positions are in millimetres times this
  // value, so the page keeps its layout at any dpi.
  const double mm = dpi / 25.4;
  p.setPen(QPen(Qt::black, 0.3 * mm));
  p.drawLine(QPointF(20 * mm, 30 * mm), QPointF(width - 20 * mm, 30 * mm));
  QFont f("Liberation Sans");
  // The size is set in pixels, so the text height follows the dpi passed in.
  f.setPixelSize(static_cast<int>(3.5 * mm));
  p.setFont(f);
  p.drawText(QPointF(20 * mm, 45 * mm), "Musterfirma GmbH, Hauptstraße 1, 12345 Musterstadt");
  p.drawText(QPointF(20 * mm, 55 * mm), QString("Rechnung Nr. %1").arg(number));
  for (int line = 0; line < 50; ++line)
    p.drawText(QPointF(20 * mm, (70 + line * 4.5) * mm),
               QString("Position %1  Artikelbeschreibung mit etwas längerem Text  %2,00 EUR")
                   .arg(line + 1)
                   .arg((line * 37) % 1000));
  p.fillRect(QRectF(120 * mm, 40 * mm, 60 * mm, 20 * mm), QColor(200, 200, 200));
}

QImage DemoImage(int dpi) {
  // A4 in tenths of a millimetre; at 300 dpi 2100 × 300 / 254 gives 2480 and 2970 × 300 / 254
  // gives 3507 after truncation.
  int w = static_cast<int>(2100 * dpi / 254.0), h = static_cast<int>(2970 * dpi / 254.0);
  QImage img(w, h, QImage::Format_Grayscale8);
  img.fill(255);
  QPainter p(&img);
  DrawDemoPage(p, w, dpi, 1);
  return img;
}

// PCL raster of an A4 page; pages per second.
void BM_PclWriterA4(benchmark::State& state) {
  test::EnsureGuiApp();
  const int dpi = static_cast<int>(state.range(0));
  // The page is drawn once, before the loop, so only WritePage is timed.
  QImage page = DemoImage(dpi);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  TPclWriter w(buf);
  // The job is begun once; each iteration writes one more page into it.
  w.BeginJob({dpi, -1});
  for (auto _ : state) {
    // Each page is written from the start of the buffer again, so it does not keep growing.
    buf.seek(0);
    w.WritePage(page, {DMPAPER_A4, false});
  }
  state.SetItemsProcessed(state.iterations());
  // Dividing by at least 1 avoids a division by zero when no iteration ran.
  state.counters["bytes_per_page"] =
      static_cast<double>(w.BytesWritten()) / std::max<int64_t>(1, state.iterations());
}
BENCHMARK(BM_PclWriterA4)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// Painting the demo page on the image the PCL sink gives (for comparison).
void BM_PaintDemoPageA4(benchmark::State& state) {
  test::EnsureGuiApp();
  const int dpi = 300;
  QImage img(2480, 3508, QImage::Format_Grayscale8);
  for (auto _ : state) {
    img.fill(255);
    QPainter p(&img);
    DrawDemoPage(p, img.width(), dpi, 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintDemoPageA4)->Unit(benchmark::kMillisecond);

struct TBenchQueue {
  test::TJetDirectListener listener;
  std::unique_ptr<test::TCupsTestQueue> queue;
  std::string error;
  // Members are built in the order they are declared, so the listener exists before its Uri is
  // passed to the queue. An empty error means the queue is ready to use.
  TBenchQueue(test::TCupsTestQueue::Kind kind) {
    error = test::EnsureCupsd();
    if (!error.empty()) return;
    queue = std::make_unique<test::TCupsTestQueue>(kind, "kbench", listener.Uri());
    if (!queue->Ok()) error = queue->Error();
  }
};

// N pages painted and spooled as one job; pages per second until the
// listener has received the job's last byte.
void SpoolJob(benchmark::State& state, test::TCupsTestQueue::Kind kind) {
  test::EnsureGuiApp();
  TBenchQueue bq(kind);
  if (!bq.error.empty()) {
    state.SkipWithError(bq.error.c_str());
    return;
  }
  TKespPrinter printer;
  // The printer is pointed at the test queue by its name.
  printer.SetPrinterIndex(printer.IndexOf(bq.queue->Name()));
  const int pages = static_cast<int>(state.range(0));
  size_t jobs = 0, bytes = 0;
  for (auto _ : state) {
    printer.SetTitle("Benchmark");
    printer.BeginDoc_1();
    printer.StartDoc_1();
    for (int i = 0; i < pages; ++i) {
      printer.NewPage_1();
      TPrinterMetrics m = printer.Metrics();
      DrawDemoPage(*printer.Canvas(), m.pageWidth, m.dpiX, i + 1);
      printer.EndPage_1();
    }
    printer.EndDoc_1();
    // Waits until the listener has counted this many jobs, for at most 1800 s.
    if (!bq.listener.WaitForJobs(++jobs, 1800s)) {
      state.SkipWithError("the listener got no job");
      return;
    }
    bytes += bq.listener.Jobs().back().size();
  }
  // The items are pages, so the rate is given in pages per second.
  state.SetItemsProcessed(state.iterations() * pages);
  state.counters["bytes_per_page"] =
      static_cast<double>(bytes) / std::max<int64_t>(1, state.iterations() * pages);
}

void BM_SpoolPclToRawQueue(benchmark::State& state) { SpoolJob(state, test::TCupsTestQueue::Raw); }
// Real time, because most of the work happens in cupsd and the listener.
BENCHMARK(BM_SpoolPclToRawQueue)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SpoolPdfToDriverQueue(benchmark::State& state) {
  SpoolJob(state, test::TCupsTestQueue::GenericPcl);
}
BENCHMARK(BM_SpoolPdfToDriverQueue)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace kesp

BENCHMARK_MAIN();
