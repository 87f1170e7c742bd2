// Rows per second of the table output: 100,000 rows of 10 columns into a
// print job (the dataset printer) and into a spreadsheet file.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "printjob/druckjob.h"
#include "render/page/renderhooks.h"
#include "tables/druckdataset.h"
#include "tables/gridexport.h"
#include "tables/tablemodel.h"

namespace {

std::unique_ptr<kesp::TTableModel> Table(int rows) {
  std::vector<kesp::TTableColumn> cols;
  for (int c = 0; c < 10; ++c) {
    // The kind follows c % 3: columns 1, 4, 7 and 10 hold integers, 2, 5 and 8 strings, and 3, 6
    // and 9 floats with the "#,##0.00" format.
    const kesp::TFieldKind k = c % 3 == 0 ? kesp::TFieldKind::Integer : c % 3 == 1 ? kesp::TFieldKind::String : kesp::TFieldKind::Float;
    cols.push_back({QStringLiteral("Spalte %1").arg(c + 1), k, k == kesp::TFieldKind::Float ? QStringLiteral("#,##0.00") : QString(), 10});
  }
  auto m = std::make_unique<kesp::TTableModel>(cols);
  m->Reserve(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    std::vector<QVariant> v;
    for (int c = 0; c < 10; ++c) {
      // For row r and column index c: integer r×10+c (r=2, c=3 gives 23) and float r×0.25+c.
      if (c % 3 == 0) v.emplace_back(r * 10 + c);
      else if (c % 3 == 1) v.emplace_back(QStringLiteral("Text %1 ä").arg(r));
      else v.emplace_back(r * 0.25 + c);
    }
    m->AppendRow(std::move(v));
  }
  return m;
}

constexpr int kRows = 100000;

kesp::TTableModel& Model() {
  // Built on the first call and shared by all three benchmarks; each calls it before its loop, so
  // the build is never timed.
  static std::unique_ptr<kesp::TTableModel> m = Table(kRows);
  return *m;
}

void BM_TableIntoPrintJob(benchmark::State& state) {
  kesp::TTableModel& m = Model();
  int pages = 0;
  for (auto _ : state) {
    kesp::TDruckJob job;
    // A page is opened first, and then the dataset writes its rows into this job.
    job.NewPage(1, -1, "Liste", true);
    kesp::TDruckDataset t;
    t.SetDruckControl(&job);
    t.SetDataset(&m);
    t.OutToDruckJob(300, -1, -1);
    // Reports the page count of the last iteration.
    pages = job.Count();
    benchmark::DoNotOptimize(pages);
  }
  // An iteration-invariant rate multiplies the value by the number of iterations and divides it by
  // the time.
  state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["pages"] = pages;
}
BENCHMARK(BM_TableIntoPrintJob)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TableIntoSpreadsheetFile(benchmark::State& state) {
  kesp::TTableModel& m = Model();
  QTemporaryDir dir;
  const QString file = dir.filePath("tabelle.xls");
  for (auto _ : state) {
    const kesp::TExcelExportResult r = kesp::WriteExcelFile(file, m);
    benchmark::DoNotOptimize(r.records);
  }
  // 65,535 rows at most go into one file
  state.counters["rows/s"] = benchmark::Counter(65535, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TableIntoSpreadsheetFile)->Unit(benchmark::kMillisecond);

void BM_TableIntoDelimitedText(benchmark::State& state) {
  kesp::TTableModel& m = Model();
  for (auto _ : state) {
    kesp::TDelimitedOptions o;
    const std::string bytes = kesp::DelimitedBytes(m, nullptr, o);
    benchmark::DoNotOptimize(bytes.size());
  }
  state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TableIntoDelimitedText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Uses offscreen only when no platform is set, so a setting from outside is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // The render hooks are installed before any benchmark runs.
  kesp::InstallRenderHooks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
