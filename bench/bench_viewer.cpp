// The viewer on a large job: a print file of 10,000 demo documents (the demo
// generator's notices, reminders, invoices, letters and journals) is opened
// in a viewer window (offscreen) and the time from the end of reading the
// file to the first page painted is taken; then 500 pages are paged through
// at 100 % zoom, each step timed from the command to the new page painted
// with its drawn image (median and worst).
//
// Paging jumps (RollSpeed 0): every step is then exactly one new frame; the
// animated scroll would only add its own 20 ms steps in between. Besides the
// wall time of a step (which includes the render worker drawing the page)
// the CPU time the user-interface thread spent on it is counted, and the
// longest time it waited for the render gate. BM_DrawPage times the drawing
// alone. KESP_BENCH_TRACE=1 lists the paging steps over 30 ms.
// BM_SlowPageWhileWorking: one slow page drawn while timer events keep the
// user-interface thread busy (how long it waited for the render worker).
//
//   bench_viewer [--benchmark_...]        (QT_QPA_PLATFORM defaults to offscreen)
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <memory>
#include <vector>

#include "demo/demogenerator.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"
#include "render/page/renderhooks.h"
#include "viewer/druckcontrol.h"
#include "viewer/pagearea.h"
#include "viewer/printsettings.h"
#include "viewer/prndata.h"
#include "viewer/document/rendergate.h"
#include "viewer/renderservice.h"

using namespace kesp;

namespace {

constexpr int kDocuments = 10000;
constexpr int kSteps = 500;
constexpr uint64_t kSeed = 1;

QTemporaryDir* gDir = nullptr;

QString DemoFile() {
  static QString file;
  if (file.isEmpty()) {
    file = gDir->path() + QStringLiteral("/demo10000.bwa");
    QElapsedTimer t;
    t.start();
    {
      TDruckJob job;
      GenerateDemoJob(job, kSeed, kDocuments);
      TFileStream out(QFile::encodeName(file).toStdString(), TFileMode::Create);
      job.SaveToStream(out);
    }
    std::fprintf(stderr, "Demo-Druckdatei mit %d Dokumenten: %.1f MB in %.1f s\n", kDocuments,
                 QFile(file).size() / 1048576.0, t.elapsed() / 1000.0);
  }
  return file;
}

// Lets the event loop sleep (so that the render worker may draw) until the
// page area shows every page in sight with its image, then paints it. The
// loop wakes only for events (the worker's delivery among them), as in the
// program; polling with a short timer would wake it a thousand times a
// second and keep asking the worker to stop.
void WaitPainted(TDruckControl& v) {
  QTimer safety;  // wakes the loop now and then, should an event be missed
  safety.start(100);
  while (v.MissingVisiblePages() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  safety.stop();
  v.ScrollBox()->viewport()->repaint();
}

std::unique_ptr<TDruckControl> NewViewer() {
  auto v = std::make_unique<TDruckControl>();
  v->resize(1000, 750);
  v->show();
  QEventLoop loop;
  QTimer::singleShot(50, &loop, &QEventLoop::quit);
  loop.exec();
  return v;
}

// CPU time of the calling thread.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_OpenFirstPage(benchmark::State& state) {
  const QString file = DemoFile();
  double readMs = 0, firstMs = 0;
  int pages = 0;
  for (auto _ : state) {
    auto v = NewViewer();
    v->SetZoom(100);
    QElapsedTimer t;
    t.start();
    if (!v->OpenFile(file)) state.SkipWithError("Druckdatei nicht lesbar");
    const qint64 read = t.nsecsElapsed();
    WaitPainted(*v);
    const qint64 first = t.nsecsElapsed() - read;
    state.SetIterationTime(first / 1e9);
    readMs += read / 1e6;
    firstMs += first / 1e6;
    pages = v->PagesCount();
  }
  state.counters["read_ms"] = readMs / state.iterations();
  state.counters["first_page_ms"] = firstMs / state.iterations();
  state.counters["pages"] = pages;
}
BENCHMARK(BM_OpenFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PageThrough(benchmark::State& state) {
  const QString file = DemoFile();
  for (auto _ : state) {
    state.PauseTiming();
    auto v = NewViewer();
    v->OpenFile(file);
    v->SetZoom(static_cast<int>(state.range(0)));
    PrintModuleValues().RollSpeed = 0;
    WaitPainted(*v);
    QAction* next = v->PrnData().ActionNaechsteSeite;
    const bool trace = qEnvironmentVariableIsSet("KESP_BENCH_TRACE");
    TModelGate::Instance().ResetLongestWait();
    std::vector<double> frames, uiCpu;
    frames.reserve(kSteps);
    uiCpu.reserve(kSteps);
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) {
      QElapsedTimer t;
      t.start();
      const double cpu0 = ThreadCpuMs();
      next->trigger();
      WaitPainted(*v);
      frames.push_back(t.nsecsElapsed() / 1e6);
      uiCpu.push_back(ThreadCpuMs() - cpu0);
      if (trace && frames.back() > 30)
        std::fprintf(stderr, "Schritt %d, Seite %d (Dokumentseite %d): %.1f ms, davon Oberfläche %.1f ms CPU\n", i,
                     v->DruckJob().Seite(), v->DruckJob().DokumentSeite(), frames.back(), uiCpu.back());
    }
    state.PauseTiming();
    state.counters["median_ms"] = Median(frames);
    state.counters["worst_ms"] = *std::max_element(frames.begin(), frames.end());
    state.counters["ui_cpu_median_ms"] = Median(uiCpu);
    state.counters["ui_cpu_worst_ms"] = *std::max_element(uiCpu.begin(), uiCpu.end());
    state.counters["gate_wait_worst_ms"] = TModelGate::Instance().LongestWaitNs() / 1e6;
    state.counters["over_50ms"] =
        static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double f) { return f > 50; }));
    state.counters["last_page"] = v->DruckJob().Seite();
    v.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PageThrough)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

// Drawing alone, as the render worker does it: the first 300 pages of the
// demo job at 100 % (499 pixels wide), each page timed (median, worst).
void BM_DrawPage(benchmark::State& state) {
  TDruckJob job;
  GenerateDemoJob(job, kSeed, 120);
  const int pages = std::min(job.Count(), 300);
  for (auto _ : state) {
    std::vector<double> times;
    for (int i = 0; i < pages; ++i) {
      TPage& page = *job.Pages(i);
      const QSize size(499, qRound(499.0 / page.FullPageWidth() * page.FullPageHeight()));
      QElapsedTimer t;
      t.start();
      benchmark::DoNotOptimize(TRenderService::DrawPageImage(page, size, 1));
      times.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = Median(times);
    state.counters["worst_ms"] = *std::max_element(times.begin(), times.end());
    state.counters["pages"] = pages;
  }
}
BENCHMARK(BM_DrawPage)->Unit(benchmark::kMillisecond)->Iterations(3);

// A slow page (40,000 texts at 400 % zoom) while the operator works: a
// timer fires every 10 ms, each time taking the gate back from the worker.
// Timed: from asking for the page to its image shown; counted: the longest
// wait for the gate, how often the drawing gave way and how often it was
// stopped (and drawn again from the start).
void BM_SlowPageWhileWorking(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto v = NewViewer();
    TDruckJob& job = v->DruckJob();
    TPage* p = job.NewPage(1, -1, "Langsam", false);
    auto h = std::make_unique<TTextFontHeight>();
    h->SetHeight(30);
    p->Add(std::move(h));
    for (int i = 0; i < 40000; ++i)
      p->Add(std::make_unique<TTextOutComponent>(p, 100 + (i % 40) * 45, 100 + (i / 40) % 280 * 10, "WWWWWWWW"));
    job.SetSeite(1);
    TModelGate& gate = TModelGate::Instance();
    const int pauses = gate.PauseCount(), cancels = gate.CancelCount();
    QTimer tick;
    tick.start(10);
    gate.ResetLongestWait();
    QElapsedTimer t;
    t.start();
    state.ResumeTiming();
    v->SetZoom(400);
    WaitPainted(*v);
    state.PauseTiming();
    tick.stop();
    state.counters["shown_ms"] = t.nsecsElapsed() / 1e6;
    state.counters["gate_wait_worst_ms"] = gate.LongestWaitNs() / 1e6;
    state.counters["gave_way"] = gate.PauseCount() - pauses;
    state.counters["stopped"] = gate.CancelCount() - cancels;
    v.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SlowPageWhileWorking)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dir;
  gDir = &dir;
  // settings of their own, so that the operator's are neither read nor changed
  qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
  QApplication app(argc, argv);
  InstallRenderHooks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
