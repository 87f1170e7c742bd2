// The print run's speed: demo pages through TPrintRun into one spool job
// on a raw queue (our PCL at 300 dpi) and on a Generic PCL driver queue (our
// PDF, filtered by CUPS and ghostscript), timed until the JetDirect listener
// has received the last byte. Counter "pages/s". BM_PrintRunDemoRawPcl: the
// demo job (40 documents, 81 pages) to the raw queue with the pages drawn on
// one thread (Arg 1) and on every core (Arg 0).
#include <benchmark/benchmark.h>

#include "common/userio.h"
#include "device/kespprinter.h"
#include "printing/printrun.h"
#include "printing/printselection.h"
#include "demo/demogenerator.h"
#include "render/page/pagerun.h"
#include "printjob/druckjob.h"
#include "tests/printing/cups_fixture.h"
#include "tests/render/testjobs.h"

namespace kesp {
namespace {

using namespace std::chrono_literals;

void RunJob(benchmark::State& state, test::TCupsTestQueue::Kind kind, TDruckJob* job, int pages,
            int threads);

void RunTo(benchmark::State& state, test::TCupsTestQueue::Kind kind) {
  const std::string why = test::EnsureCupsd();
  if (!why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  test::EnsureRenderApp();
  const int pages = static_cast<int>(state.range(0));
  // Demo documents (notices, letters, journals ...) until there are enough pages.
  auto job = std::make_unique<TDruckJob>();
  TDemoGenerator demo(*job, 20261215);
  for (int doc = 0; job->Count() < pages; ++doc) demo.AddDocument(doc);
  RunJob(state, kind, job.get(), pages, 0);
}

void RunJob(benchmark::State& state, test::TCupsTestQueue::Kind kind, TDruckJob* job, int pages,
            int threads) {
  test::TJetDirectListener l;
  test::TCupsTestQueue q(kind, "kbench", l.Uri());
  if (!q.Ok()) {
    state.SkipWithError(q.Error().c_str());
    return;
  }
  Printer().Refresh();
  Printer().SetPrinterIndex(Printer().IndexOf(q.Name()));
  TPrintSelection sel;
  sel.choice = TPrintChoice::AllDocPages;
  sel.editPagesAll = "1-" + std::to_string(pages);
  sel.pageCounts = PageCountEntries(*job);
  const TPrintPlan plan = PlanPages(*job, sel);
  CapturingUserIO io;
  ScopedUI ui(&io);
  size_t jobs = 0;
  for (auto _ : state) {
    TPrintJobFollow follow;
    TPrintRun run(*job, follow);
    run.Options.tracePrinting = 2;  // spool only; the listener tells the end
    run.Options.drawThreads = threads;
    const TPrintRunState s = run.Execute(plan, "Benchmark");
    if (s != TPrintRunState::Spooled) {
      state.SkipWithError(PrintRunStateText(s).c_str());
      break;
    }
    ++jobs;
    if (!l.WaitForJobs(jobs, 3600s)) {
      state.SkipWithError("the listener received no job");
      break;
    }
  }
  state.counters["pages/s"] =
      benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["bytes"] = double(l.BytesReceived()) / std::max<size_t>(jobs, 1);
}

void BM_PrintRunRawPcl(benchmark::State& state) { RunTo(state, test::TCupsTestQueue::Raw); }
void BM_PrintRunDriverPdf(benchmark::State& state) {
  RunTo(state, test::TCupsTestQueue::GenericPcl);
}

void BM_PrintRunDemoRawPcl(benchmark::State& state) {
  const std::string why = test::EnsureCupsd();
  if (!why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  test::EnsureRenderApp();
  TDruckJob job;
  GenerateDemoJob(job, 1, 40);  // the demo job of bwatool demo --documents 40
  const int threads = static_cast<int>(state.range(0));
  RunJob(state, test::TCupsTestQueue::Raw, &job, job.Count(), threads);
  state.counters["pages"] = job.Count();
  state.counters["threads"] = threads > 0 ? threads : DefaultDrawThreads();
}

BENCHMARK(BM_PrintRunDemoRawPcl)->Arg(1)->Arg(0)->Iterations(3)->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_PrintRunRawPcl)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PrintRunDriverPdf)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kesp

BENCHMARK_MAIN();
