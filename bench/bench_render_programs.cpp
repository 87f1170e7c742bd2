// Whole programs rasterising the demo job at 150 dpi to PNG, wall clock:
// `bwatool render --all` (pages on every core, and on one thread), MuPDF's
// `mutool draw -r 150` and poppler's `pdftoppm -r 150 -png` on our PDF of
// the same pages. Run: bench_render_programs [--documents=N] (default 40
// documents, about 80 pages); the summary gives the times and the ratios.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

// Set by --documents=N; a value that atoi reads as 0 or less becomes 1.
int gDocuments = 40;
std::unique_ptr<QTemporaryDir> gDir;
// Keyed by the name given to Measure; a name that is missing means the program was skipped or
// failed, and the summary then shows 0.
std::map<std::string, double> gSeconds;  // best wall time of each program

// Both files lie in the temporary folder and are written by main before any benchmark runs.
QString Job() { return gDir->filePath(QStringLiteral("demo.bwa")); }
QString Pdf() { return gDir->filePath(QStringLiteral("demo.pdf")); }

// Runs a program to its end; false when it failed.
bool Run(const QString& program, const QStringList& args) {
  // Standard error stays visible so a failing program's messages show up, while standard output
  // goes to the null device so its progress lines do not mix with the benchmark table. The result
  // is true only if the program started, ran with no time limit (-1) to its end, did not crash and
  // returned exit code 0.
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(program, args);
  return p.waitForStarted() && p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit &&
         p.exitCode() == 0;
}

// A fresh output folder per run (each program writes its PNG files there).
QString OutDir(const char* name) {
  // mkpath creates the folder on the first call; later calls delete only the files of the previous
  // run, so every run writes into an empty folder.
  QDir d(gDir->path());
  d.mkpath(QString::fromLatin1(name));
  QDir out(d.filePath(QString::fromLatin1(name)));
  for (const QString& f : out.entryList(QDir::Files)) out.remove(f);
  return out.path();
}

void Measure(benchmark::State& state, const char* name, const QString& program,
             const std::function<QStringList(const QString&)>& args) {
  // A program counts as present if it is found on the PATH or if the given path exists as a file.
  if (QStandardPaths::findExecutable(program).isEmpty() && !QFile::exists(program)) {
    state.SkipWithError("Programm fehlt");
    return;
  }
  for (auto _ : state) {
    // Clearing the output folder is left out of the benchmark's own time.
    state.PauseTiming();
    const QString out = OutDir(name);
    state.ResumeTiming();
    // The program's wall time is measured separately here, in nanoseconds turned into seconds,
    // e.g. 2,500,000,000 ns gives 2.5 s.
    QElapsedTimer t;
    t.start();
    // After a failed run the benchmark stops; any best time already stored stays in the summary.
    if (!Run(program, args(out))) {
      state.SkipWithError("Programm ist gescheitert");
      return;
    }
    const double s = t.nsecsElapsed() / 1e9;
    auto it = gSeconds.find(name);
    // Only a faster run replaces the stored time, so the summary shows the best of the iterations.
    if (it == gSeconds.end() || s < it->second) gSeconds[name] = s;
  }
}

void BM_BwatoolRenderAll(benchmark::State& state) {
  // KESP_BWATOOL gives the program to run; -o names a file pattern inside the fresh folder.
  Measure(state, "bwatool", QStringLiteral(KESP_BWATOOL), [](const QString& out) {
    return QStringList{QStringLiteral("render"), Job(), QStringLiteral("--all"), QStringLiteral("--dpi"),
                       QStringLiteral("150"), QStringLiteral("-o"), out + QStringLiteral("/p.png")};
  });
}

void BM_BwatoolRenderAllOneThread(benchmark::State& state) {
  // Uses its own key so that both bwatool times stay in the summary.
  Measure(state, "bwatool-1", QStringLiteral(KESP_BWATOOL), [](const QString& out) {
    return QStringList{QStringLiteral("render"), Job(), QStringLiteral("--all"), QStringLiteral("--dpi"),
                       QStringLiteral("150"), QStringLiteral("--threads"), QStringLiteral("1"),
                       QStringLiteral("-o"), out + QStringLiteral("/p.png")};
  });
}

void BM_MutoolDraw(benchmark::State& state) {
  Measure(state, "mutool", QStringLiteral("mutool"), [](const QString& out) {
    // out%d.png gives one file per page; -q keeps the program quiet.
    return QStringList{QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("150"),
                       QStringLiteral("-o"), out + QStringLiteral("/out%d.png"), Pdf()};
  });
}

void BM_Pdftoppm(benchmark::State& state) {
  Measure(state, "pdftoppm", QStringLiteral("pdftoppm"), [](const QString& out) {
    // The last argument is a file prefix; pdftoppm adds the page number to it.
    return QStringList{QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), Pdf(),
                       out + QStringLiteral("/p")};
  });
}

}  // namespace

// Real time is used because the work runs in child processes, not in this one.
BENCHMARK(BM_BwatoolRenderAll)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BwatoolRenderAllOneThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MutoolDraw)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Pdftoppm)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // --documents= is taken out of the argument list, so the benchmark library sees only the other
    // arguments.
    if (std::strncmp(argv[i], "--documents=", 12) == 0) gDocuments = std::max(1, std::atoi(argv[i] + 12));
    else args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  gDir = std::make_unique<QTemporaryDir>();
  const QString tool = QStringLiteral(KESP_BWATOOL);
  std::fprintf(stderr, "demo job of %d documents and its PDF ...\n", gDocuments);
  // The demo job and its PDF are both made by the tool before the benchmarks, so mutool and
  // pdftoppm rasterise the same pages; if either step fails, no benchmark runs.
  if (!Run(tool, {QStringLiteral("demo"), QStringLiteral("--documents"), QString::number(gDocuments),
                  QStringLiteral("-o"), Job()}) ||
      !Run(tool, {QStringLiteral("pdf"), Job(), QStringLiteral("-o"), Pdf()})) {
    std::fprintf(stderr, "bwatool demo/pdf gescheitert\n");
    return 1;
  }
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  auto seconds = [](const char* name) {
    auto it = gSeconds.find(name);
    return it == gSeconds.end() ? 0.0 : it->second;
  };
  const double ours = seconds("bwatool"), one = seconds("bwatool-1"), mu = seconds("mutool"),
               pop = seconds("pdftoppm");
  // Gives how many times as fast a is as b, e.g. a = 2 s and b = 6 s give 3.00x; 0 when either
  // time is missing.
  auto ratio = [](double a, double b) { return a > 0 && b > 0 ? b / a : 0.0; };
  std::printf("\nSummary (%d documents, 150 dpi PNG, best wall times): bwatool render --all %.2f s "
              "(one thread %.2f s), mutool draw %.2f s, pdftoppm %.2f s\n"
              "bwatool is %.2fx as fast as mutool, %.2fx as fast as pdftoppm "
              "(one thread: %.2fx mutool)\n",
              gDocuments, ours, one, mu, pop, ratio(ours, mu), ratio(ours, pop), ratio(one, mu));
  return 0;
}
