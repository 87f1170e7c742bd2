// Writing and reading a job of 10,000 typical pages (about 40 texts with
// font changes and the shared logo per page), against plain zlib deflate
// and inflate of the same bodies, and the memory the loaded job takes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "common/userio.h"
#include "printjob/componentpool.h"
#include "printjob/components_picture.h"
#include "printjob/components_shape.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/zstream.h"

using namespace kesp;

namespace {

// The page count also sets the items processed in each benchmark.
constexpr int kPages = 10000;

const char* const kWords[] = {"Rechnung", "Kunde", "Betrag", "Zahlbar", "bis", "zum", "Netto", "MwSt",
                              "Gesamt", "EUR", "Position", "Menge", "Artikel", "Beschreibung",
                              "Lieferung", "vom", "Bankverbindung", "IBAN", "Sparkasse", "Musterstadt",
                              "Hauptstraße", "Telefon", "Skonto", "innerhalb", "Tagen", "Kontonummer"};

// Two to seven words per line; about one word in four is a number like "4711,5", whose part after
// the comma is num % 100 and has no padding.
std::string Line(std::mt19937& rng) {
  std::uniform_int_distribution<int> words(2, 7), pick(0, std::size(kWords) - 1), num(1, 99999);
  std::string s;
  int n = words(rng);
  for (int i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += (rng() % 4 == 0) ? std::to_string(num(rng)) + "," + std::to_string(num(rng) % 100) : kWords[pick(rng)];
  }
  return s;
}

// A typical page: letterhead with the logo, font changes, 40 lines of text.
void FillPage(TDruckJob& job, TPage& p, std::mt19937& rng) {
  // The logo refers to shared graphic 0, which Fixture adds once with AddConstGraphic, so pages
  // hold only a reference to it.
  auto* logo = p.Add(std::make_unique<TLinkDrawBitmap>(&job));
  logo->SetBitmapPtr(0);
  logo->SetDim(1500, 100, 400, 150);
  int y = 300;
  for (int i = 0; i < 40; ++i) {
    if (i % 5 == 0) {
      auto* fh = p.Add(std::make_unique<TTextFontHeight>());
      fh->SetHeight(i == 0 ? 45 : 30);
      fh->SetBold(i == 0 ? 1 : 0);
    }
    if (i % 20 == 0) p.Add(std::make_unique<TTextFontName>(&job))->SetFontName(i ? "Arial" : "Times New Roman");
    // Every third line is a formatted text component and the others are plain text.
    if (i % 3 == 0)
      p.Add(std::make_unique<TTextOutComponentFormated>(&p, 1200, y, Line(rng), 650, 2));
    else
      p.Add(std::make_unique<TTextOutComponent>(&p, 250, y, Line(rng)));
    y += 55;
  }
  auto* rule = p.Add(std::make_unique<TSharpeRect>());
  rule->SetDim(250, 600, 1600, 3);
}

struct Fixture {
  std::string stored;  // the print file
  std::string body;    // its stored body (zlib)
  std::string plain;   // the plain body
  // Seed 42 makes the job the same on every run. Pages cycle through inDoc 1, 2, 3, and only pages
  // with inDoc 1 get a title.
  Fixture() {
    TDruckJob job;
    job.AddConstGraphic(*TBitmap::CreateBlank(300, 100));
    std::mt19937 rng(42);
    for (int i = 0; i < kPages; ++i) {
      int inDoc = i % 3 + 1;
      TPage* p = job.NewPage(inDoc, -1, inDoc == 1 ? "Rechnung " + std::to_string(10000 + i) : "", false);
      FillPage(job, *p, rng);
    }
    TMemoryStream ms;
    job.SaveToStream(ms);
    stored = std::string(ms.View());
    int32_t len;
    // A 32-bit length is read from a fixed position in the stored header, and that many bytes
    // after the header are taken as the body; memcpy avoids an unaligned read and uses host byte
    // order.
    std::memcpy(&len, stored.data() + 26, 4);
    body = stored.substr(30, static_cast<size_t>(len));
    TMemoryStream b(body);
    // When no new stream is returned, b itself is read as the plain body.
    auto inflated = DecompressStreamInPlace(b);
    TStream& p = inflated ? *inflated : b;
    p.SetPosition(0);
    plain.resize(static_cast<size_t>(p.Size()));
    p.ReadBuffer(plain.data(), p.Size());
  }
};

// The fixture is built on the first call; main calls Data() before any benchmark, so building it
// is never timed.
Fixture& Data() {
  static Fixture f;
  return f;
}

void BM_Save(benchmark::State& state) {
  TDruckJob job;
  // The job is loaded once and saved in every iteration. Bytes count the plain body, so the rate
  // compares directly with BM_PlainDeflate.
  job.LoadFromStream(std::make_unique<TMemoryStream>(Data().stored), false);
  for (auto _ : state) {
    TMemoryStream out;
    job.SaveToStream(out);
    benchmark::DoNotOptimize(out.Memory());
  }
  state.SetItemsProcessed(state.iterations() * kPages);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().plain.size()));
}

void BM_Load(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();  // the file's bytes in a stream, as LoadFromFile has them
    auto file = std::make_unique<TMemoryStream>(Data().stored);
    // The job is created while timing is paused, so only LoadFromStream is timed.
    TDruckJob job;
    state.ResumeTiming();
    job.LoadFromStream(std::move(file), false);
    benchmark::DoNotOptimize(job.Count());
    state.PauseTiming();  // releasing the job is not part of loading
    job.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPages);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().plain.size()));
}

void BM_PlainDeflate(benchmark::State& state) {
  const std::string& plain = Data().plain;
  // The buffer is sized once by compressBound; n is reset in each iteration because compress2
  // overwrites it with the compressed length.
  std::string out(compressBound(plain.size()), '\0');
  for (auto _ : state) {
    uLongf n = out.size();
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(plain.data()),
              plain.size(), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kPages);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(plain.size()));
}

void BM_PlainInflate(benchmark::State& state) {
  const std::string& body = Data().body;
  // The output buffer is exactly the plain size, which the inflated body fills.
  std::string out(Data().plain.size(), '\0');
  for (auto _ : state) {
    uLongf n = out.size();
    uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(body.data()),
               body.size());
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kPages);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().plain.size()));
}

// Each benchmark runs at least 2 s, three times, and reports only aggregates; RatioReporter keeps
// the medians.
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainDeflate)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainInflate)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly(true);

// malloc's blocks in use plus the component blocks in use.
int64_t HeapInUse() {
  // uordblks is the heap in use and hblkhd the memory in mmapped blocks; the component blocks are
  // counted separately and added.
  struct mallinfo2 mi = mallinfo2();
  return static_cast<int64_t>(mi.uordblks + mi.hblkhd) + ComponentBytesInUse();
}

int64_t Resident() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, rss = 0;
  statm >> size >> rss;
  // The second field of statm is the resident size in pages.
  return rss * sysconf(_SC_PAGESIZE);
}

// Memory of a loaded job against its plain body.
void ReportMemory() {
  const Fixture& f = Data();
  // malloc_trim runs before both readings so that the difference holds mostly the job's own
  // memory.
  malloc_trim(0);
  int64_t heap0 = HeapInUse(), rss0 = Resident();
  auto job = std::make_unique<TDruckJob>();
  job->LoadFromStream(std::make_unique<TMemoryStream>(f.stored), false);
  malloc_trim(0);
  int64_t heap = HeapInUse() - heap0, rss = Resident() - rss0;
  double plain = static_cast<double>(f.plain.size());
  std::printf("\nLoaded job: %d pages, plain body %.1f MB, stored %.1f MB\n", job->Count(), plain / 1e6,
              static_cast<double>(f.stored.size()) / 1e6);
  // Both heap and resident growth are divided by the plain body size.
  std::printf("  heap in use by the job  %.1f MB = %.2f x plain body (goal <= 3)\n", heap / 1e6, heap / plain);
  std::printf("  resident growth         %.1f MB = %.2f x plain body (memory freed by the\n"
              "                          job built before is reused, so this is a lower bound)\n",
              rss / 1e6, rss / plain);
  std::printf("  job's text arena        %.1f MB reserved\n", job->MemBase().ReservedBytes() / 1e6);
}

// Keeps the times to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times, cpu;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // the medians of the repetitions
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      std::string name = r.benchmark_name();
      // Entries are keyed by the name up to the first '/', so a later run of the same benchmark
      // overwrites an earlier one.
      times[name.substr(0, name.find('/'))] = r.GetAdjustedRealTime();
      cpu[name.substr(0, name.find('/'))] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Captures user messages so that loading prints nothing while running.
  CapturingUserIO quiet;
  ScopedUI ui(&quiet);
  benchmark::Initialize(&argc, argv);
  // Builds the fixture before the memory report and the timed runs.
  Data();
  ReportMemory();
  std::printf("\n");
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark that did not run gives 0, and the ratio line that needs it is skipped.
  auto t = [&](const char* n) { return reporter.times.count(n) ? reporter.times[n] : 0.0; };
  auto c = [&](const char* n) { return reporter.cpu.count(n) ? reporter.cpu[n] : 0.0; };
  if (t("BM_Save") > 0 && t("BM_PlainDeflate") > 0)
    std::printf("\nsave / plain deflate = %.2f wall, %.2f CPU (goal <= 1.3)\n",
                t("BM_Save") / t("BM_PlainDeflate"), c("BM_Save") / c("BM_PlainDeflate"));
  if (t("BM_Load") > 0 && t("BM_PlainInflate") > 0)
    std::printf("load / plain inflate = %.2f wall, %.2f CPU (goal < 1.0)\n",
                t("BM_Load") / t("BM_PlainInflate"), c("BM_Load") / c("BM_PlainInflate"));
  benchmark::Shutdown();
  return 0;
}
