// The viewer's document without a window on a print file of 1,000 demo
// documents: what opening a file costs the document over the bare job. A
// document that shows a job already reads the file into a job of its own
// first (all or nothing), so replacing costs about two reads.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "common/userio.h"
#include "demo/demogenerator.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"
#include "viewer/document/druckdocument.h"

using namespace kesp;

namespace {

constexpr int kDocuments = 1000;
QTemporaryDir* gDir = nullptr;

const QString& DemoFile() {
  static QString file;
  if (file.isEmpty()) {
    file = gDir->path() + QStringLiteral("/demo1000.bwa");
    TDruckJob job;
    GenerateDemoJob(job, 1, kDocuments);
    TFileStream out(QFile::encodeName(file).toStdString(), TFileMode::Create);
    job.SaveToStream(out);
    std::fprintf(stderr, "Demo-Druckdatei mit %d Dokumenten: %.1f MB\n", kDocuments, QFile(file).size() / 1048576.0);
  }
  return file;
}

// The bare job reading the file.
void BM_JobLoadFromFile(benchmark::State& state) {
  const std::string name = QFile::encodeName(DemoFile()).toStdString();
  for (auto _ : state) {
    TDruckJob job;
    if (!job.LoadFromFile(name)) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(job.Count());
  }
}
BENCHMARK(BM_JobLoadFromFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// An empty document opening the file (busy state, notes, content signal).
void BM_DocumentOpen(benchmark::State& state) {
  for (auto _ : state) {
    TDruckDocument doc;
    if (!doc.LoadFromFile(DemoFile())) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(doc.PagesCount());
  }
}
BENCHMARK(BM_DocumentOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

// A document that shows the file replacing it by the file again.
void BM_DocumentReplace(benchmark::State& state) {
  TDruckDocument doc;
  doc.LoadFromFile(DemoFile());
  for (auto _ : state) {
    if (!doc.LoadFromFile(DemoFile())) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(doc.PagesCount());
  }
}
BENCHMARK(BM_DocumentReplace)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  gDir = &dir;
  CapturingUserIO quiet;
  ScopedUI ui(&quiet);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
