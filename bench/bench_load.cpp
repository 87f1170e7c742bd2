// Loading 10,000 documents of the demo database into one print job, as the
// batch mode and the wizard do (sorted key query, DOCUMENT_GETDATA for every
// key, LoadFromStream with append, shared-picture reorganising, outside
// pictures through the picture cache), against only fetching the same blobs
// with the same queries. Reports documents/s and the peak resident memory of
// each run (VmHWM, reset before each run through /proc/self/clear_refs).
//
// The demo databases (10,000 documents for client 1) are made in a temporary
// folder at start, or taken from $KESP_BENCH_DEMO (a folder with
// mandanten.gdb made by "nachdruck --create-demo DIR --documents 10000").
// BM_LoadToFetchRatio fetches and loads in turns and gives the median ratio,
// the figure to quote on a machine shared with other work.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "common/shutdown.h"
#include "common/worklimits.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"
#include "render/cache/streamcache.h"
#include "reprint/connection.h"
#include "reprint/demo/demodb.h"
#include "reprint/documentfetch.h"
#include "reprint/load/documentloader.h"
#include "reprint/load/externalpictures.h"
#include "reprint/load/inflateahead.h"
#include "reprint/load/picturekeys.h"
#include "reprint/reprintquery.h"

using namespace kesp;

namespace {

constexpr int kDocuments = 10000;
QString g_client;

TConnectionParams Params() {
  TConnectionParams p;
  p.params = {"user_name=SYSDBA", "password=pelic", "lc_ctype=iSO8859_1"};
  p.loginPrompt = false;
  return p;
}

// Kilobytes of a line of /proc/self/status ("VmHWM:", "VmRSS:").
double StatusKB(const char* key) {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').value(0).toDouble();
  return 0;
}

void ResetPeak() {
  QFile f("/proc/self/clear_refs");
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

std::vector<qint32> Keys(QSqlDatabase db) {
  TReprintQuery q;
  q.SecAnzahl = kDocuments;
  q.BuildSqlDate(TDateKind::DocumentDate, QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC),
                 QDateTime(QDate(2100, 12, 31), QTime(23, 59, 59), Qt::UTC));
  return q.DocumentKeys(db, 0, -1);
}

// CPU time of all threads of the process, in milliseconds: on a machine
// shared with other work the wall time says little; the main thread's CPU
// time (the "CPU" column) and this one say what the run costs.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void Report(benchmark::State& state, qint64 documents, double rssBefore, double cpuBefore) {
  state.counters["allCpuMs"] = (ProcessCpuMs() - cpuBefore) / static_cast<double>(state.iterations());
  state.counters["docs"] = benchmark::Counter(static_cast<double>(documents), benchmark::Counter::kIsRate);
  state.counters["peakMB"] = StatusKB("VmHWM:") / 1024.0;
  state.counters["growthMB"] = (StatusKB("VmHWM:") - rssBefore) / 1024.0;
}

// The plain fetch: the sorted key query and every document's blob, each
// stored print file also inflated on this thread when inflate is set.
// Returns the number of documents.
qint64 FetchAll(QSqlDatabase db, bool inflate) {
  const std::vector<qint32> keys = Keys(db);
  TDocumentFetcher f(db);
  for (qint32 k : keys) {
    TDocumentData d = f.Fetch(k);
    benchmark::DoNotOptimize(d.blob.constData());
    if (!inflate || d.blob.isEmpty()) continue;
    TInflatedFile file = InflateStoredFile(std::move(d.blob));
    benchmark::DoNotOptimize(file.stream.get());
  }
  return static_cast<qint64>(keys.size());
}

// The program's load: the sorted key query and the loader, with the outside
// pictures answered through cache.
TLoadResult LoadAll(QSqlDatabase db, TCacheList& cache, TDruckJob& job, const TLoadOptions& options) {
  TExternalPictureSource pictures(db, cache);
  pictures.Attach(job);
  TJobLoadTarget target(job);
  const TLoadResult r = TDocumentLoader(db, target, nullptr, options).Load(Keys(db));
  job.ExternalGrafikEvent = nullptr;
  return r;
}

// Only fetching the same blobs with the same queries; with state.range(0)
// = 1 each stored print file is also inflated on this thread, without
// reading it into a job: what the loading cannot do without.
void BM_Fetch(benchmark::State& state) {
  const bool inflate = state.range(0) == 1;
  TFbConnection c;
  c.Open(g_client, Params());
  qint64 documents = 0;
  ResetPeak();
  const double before = StatusKB("VmRSS:");
  const double cpuBefore = ProcessCpuMs();
  for (auto _ : state) documents += FetchAll(c.Database(), inflate);
  Report(state, documents, before, cpuBefore);
}

// state.range(1): documents fetched ahead with their print files inflated
// on worker threads (the program's way: 16), 0 = one at a time.
// state.range(0): 1 = shared pictures reorganised every 50 documents (the
// program's way), 0 = never (to show what the reorganising costs).
void BM_LoadIntoJob(benchmark::State& state) {
  TFbConnection c;
  c.Open(g_client, Params());
  TCacheList cache;
  ConfigurePictureCache(cache);
  qint64 documents = 0;
  ResetPeak();
  const double before = StatusKB("VmRSS:");
  const double cpuBefore = ProcessCpuMs();
  for (auto _ : state) {
    // the loaded job is shown afterwards, not freed: its destruction is not timed
    auto owned = std::make_unique<TDruckJob>();
    {
      TDruckJob& job = *owned;
      TLoadOptions options;
      if (state.range(0) == 0) options.reorgEvery = 0;
      options.fetchAhead = static_cast<int>(state.range(1));
      const TLoadResult r = LoadAll(c.Database(), cache, job, options);
      if (!r.failure.isEmpty()) state.SkipWithError(r.failure.toStdString().c_str());
      documents += r.rows;
      state.counters["pages"] = job.Count();
      state.counters["parkings"] = r.parkings;
      state.counters["pictures"] = static_cast<double>(job.ConstGraphicList().size());
    }
    state.PauseTiming();
    owned.reset();
    state.ResumeTiming();
  }
  Report(state, documents, before, cpuBefore);
}

// Fetching and loading in turns, state.range(0) times each, on one
// connection: on a machine shared with other work the two figures of one
// turn see about the same load. Reports the median and the best ratio of
// the turns, and the median times (ms).
void BM_LoadToFetchRatio(benchmark::State& state) {
  TFbConnection c;
  c.Open(g_client, Params());
  TCacheList cache;
  ConfigurePictureCache(cache);
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::vector<double> ratios, fetches, loads;
  for (auto _ : state) {
    for (int turn = 0; turn < state.range(0); ++turn) {
      Clock::time_point t0 = Clock::now();
      FetchAll(c.Database(), false);
      const double fetch = ms(Clock::now() - t0);
      auto job = std::make_unique<TDruckJob>();
      t0 = Clock::now();
      const TLoadResult r = LoadAll(c.Database(), cache, *job, {});
      const double load = ms(Clock::now() - t0);
      if (!r.failure.isEmpty()) state.SkipWithError(r.failure.toStdString().c_str());
      job.reset();
      fetches.push_back(fetch);
      loads.push_back(load);
      ratios.push_back(load / fetch);
    }
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["ratioMedian"] = median(ratios);
  state.counters["ratioBest"] = ratios.empty() ? 0.0 : *std::min_element(ratios.begin(), ratios.end());
  state.counters["fetchMs"] = median(fetches);
  state.counters["loadMs"] = median(loads);
}

// Only reading the inflated bodies into a job on this thread, as the loader
// does with what its worker threads inflated: LoadInflatedBody with the
// bodies' picture keys, in key order, shared pictures reorganised every 50
// documents, all within one BeginUpdate/EndUpdate. The documents are fetched
// and inflated once before; each batch of 50 gets fresh memory streams
// (copies of the kept bytes) outside the timed part.
void BM_ReadBodies(benchmark::State& state) {
  constexpr size_t kReorgEvery = 50;
  struct TBody {
    std::string bytes;
    std::vector<TPictureKey> keys;
  };
  std::vector<TBody> bodies;
  TPictureKeys pictureKeys;
  {
    TFbConnection c;
    c.Open(g_client, Params());
    const std::vector<qint32> keys = Keys(c.Database());
    TDocumentFetcher f(c.Database());
    for (qint32 k : keys) {
      TDocumentData d = f.Fetch(k);
      if (d.errorCode != 0 || d.blob.isEmpty()) continue;
      TInflatedFile file = InflateStoredFile(std::move(d.blob), &pictureKeys);
      if (!file.stream || !file.inflated) {
        state.SkipWithError("a stored print file was not inflated as one body");
        return;
      }
      const uint8_t* mem = file.stream->Memory();
      if (!mem) {
        state.SkipWithError("an inflated body is not in memory");
        return;
      }
      bodies.push_back({std::string(reinterpret_cast<const char*>(mem), static_cast<size_t>(file.stream->Size())),
                        std::move(file.pictureKeys)});
    }
  }
  std::atomic<bool> cancel{false};
  const TLoadCancelScope cancelScope(&cancel, [] { (void)ShutdownPending(); });
  qint64 documents = 0;
  ResetPeak();
  const double before = StatusKB("VmRSS:");
  const double cpuBefore = ProcessCpuMs();
  std::vector<std::unique_ptr<TStream>> batch;
  for (auto _ : state) {
    auto owned = std::make_unique<TDruckJob>();
    TDruckJob& job = *owned;
    job.BeginUpdate();
    for (size_t first = 0; first < bodies.size(); first += kReorgEvery) {
      const size_t end = std::min(bodies.size(), first + kReorgEvery);
      state.PauseTiming();
      batch.clear();
      for (size_t i = first; i < end; ++i) batch.push_back(std::make_unique<TMemoryStream>(bodies[i].bytes));
      state.ResumeTiming();
      for (size_t i = first; i < end; ++i)
        job.LoadInflatedBody(std::move(batch[i - first]), job.Count() > 0, &bodies[i].keys);
      if (end - first == kReorgEvery) job.ReorgConstBitmaps();
    }
    job.EndUpdate();
    documents += static_cast<qint64>(bodies.size());
    state.counters["pages"] = job.Count();
    state.counters["pictures"] = static_cast<double>(job.ConstGraphicList().size());
    state.PauseTiming();
    owned.reset();
    state.ResumeTiming();
  }
  Report(state, documents, before, cpuBefore);
}

// Only the sorted key query, which both of the above run first: about half
// of the plain fetch, and on one processor in either case.
void BM_KeysOnly(benchmark::State& state) {
  TFbConnection c;
  c.Open(g_client, Params());
  for (auto _ : state) benchmark::DoNotOptimize(Keys(c.Database()).size());
}

// Keeps the wall times to print the ratio of loading to fetching at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times, cpu;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      times[r.benchmark_name()] = r.GetAdjustedRealTime();
      cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

BENCHMARK(BM_Fetch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_LoadIntoJob)->Args({1, 16})->Args({1, 0})->Args({0, 16})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_LoadToFetchRatio)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_KeysOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadBodies)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  QTemporaryDir dir;
  QString folder = qEnvironmentVariable("KESP_BENCH_DEMO");
  if (folder.isEmpty() || !DemoDatabasesExist(folder)) {
    if (folder.isEmpty()) folder = dir.filePath("demo");  // else made there, for the next run
    std::fprintf(stderr, "bench_load: making the demo databases (%d documents) in %s ...\n", kDocuments,
                 qPrintable(folder));
    TDemoDatabaseOptions o;
    o.documents = kDocuments;
    o.serverAccess = false;
    CreateDemoDatabases(folder, o);
  }
  g_client = QDir(folder).filePath("mandant1.gdb");
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto t = [&](const char* name, const std::map<std::string, double>& of = {}) {
    for (const auto& [n, v] : of.empty() ? reporter.times : of)
      if (n.rfind(name, 0) == 0) return v;
    return 0.0;
  };
  const double fetch = t("BM_Fetch/0/"), load = t("BM_LoadIntoJob/1/16/");
  if (fetch > 0 && load > 0)
    std::printf("\nreprint load (fetching ahead, reorganising) / plain fetch = %.2f wall (goal <= 2.0)\n",
                load / fetch);
  const double fetchCpu = t("BM_Fetch/0/", reporter.cpu), loadCpu = t("BM_LoadIntoJob/1/16/", reporter.cpu);
  if (fetchCpu > 0 && loadCpu > 0)
    std::printf("main thread CPU: reprint load / plain fetch = %.2f\n", loadCpu / fetchCpu);
  benchmark::Shutdown();
  return 0;
}
