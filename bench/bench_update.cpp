// Update of 200 files (50 MB) from kesp-updateserver on 127.0.0.1: files/s
// and MB/s, packed (the normal way) and unpacked.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "common/settings.h"
#include "common/userio.h"
#include "update/updateengine.h"

namespace {

constexpr int kFiles = 200;
// 52,428,800 bytes split over 200 files gives 262,144 bytes (256 KiB) per file, so one update
// always moves the same 50 MB.
constexpr qsizetype kFileSize = 50 * 1024 * 1024 / kFiles;

struct Site {
  QTemporaryDir tmp;
  QProcess server;
  int port = 0;
  Site() {
    const QString rel = tmp.path() + QStringLiteral("/rel/UPDATE-BENCH");
    QRandomGenerator g(7);
    for (int i = 0; i < kFiles; ++i) {
      const QString path = rel + QStringLiteral("/dir%1/file%2.bin").arg(i % 10).arg(i);
      QDir().mkpath(QFileInfo(path).path());
      QByteArray b(kFileSize, Qt::Uninitialized);
      // The fixed seed of 7 gives the same bytes on every run. In each 64-byte block, bytes 0..31
      // follow the letter cycle 'A' + k % 23 and bytes 32..63 are random. For example, k = 31
      // gives 'I' and k = 32 is random.
      for (qsizetype k = 0; k < b.size(); ++k) b[k] = (k % 64 < 32) ? char('A' + k % 23) : char(g.bounded(256));
      QFile f(path);
      f.open(QIODevice::WriteOnly);
      f.write(b);
    }
    // The port is not fixed here. It is read back from the first line the server writes, after
    // waiting up to 10 s for that line.
    server.start(QStringLiteral(KESP_UPDATESERVER),
                 {QStringLiteral("--root"), tmp.path() + QStringLiteral("/rel"), QStringLiteral("--port"), QStringLiteral("0")});
    server.waitForReadyRead(10000);
    port = server.readLine().mid(7).trimmed().toInt();
  }
  ~Site() {
    server.kill();
    server.waitForFinished();
  }
};

void BM_Update200Files(benchmark::State& state) {
  // Static, so the files and the server are built once and shared by the packed and unpacked runs.
  static Site site;
  const bool packed = state.range(0) != 0;
  kesp::TRegistrySettings settings(QStringLiteral("Software\\KESP Software"), site.tmp.path() + QStringLiteral("/s.ini"));
  kesp::CapturingUserIO io;
  kesp::ScopedUI ui(&io);
  int files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString base = site.tmp.path() + QStringLiteral("/install");
    // The install folder is emptied before every iteration, so each timed update starts from
    // nothing and fetches all 200 files.
    QDir(base).removeRecursively();
    QDir().mkpath(base);
    kesp::TUpdateEngine e(settings);
    // mkpath above must come first, because canonicalFilePath gives an empty string for a path
    // that does not exist.
    e.BasePath = QFileInfo(base).canonicalFilePath();
    e.AppName = QStringLiteral("BENCH");
    e.Conn.Url = QStringLiteral("http://127.0.0.1:%1/scripts/UpdateServer.dll").arg(site.port);
    e.RetryDelayMs = 0;  // the pause after a run
    if (!packed) e.PackLimit = 0;
    state.ResumeTiming();
    // Only Search plus RunUpdate lie inside the timed part; both must succeed, and the update must
    // come out Complete.
    if (!e.Search() || e.RunUpdate() != kesp::TUpdateEngine::Outcome::Complete) state.SkipWithError("update failed");
    files += kFiles;
  }
  state.counters["files/s"] = benchmark::Counter(files, benchmark::Counter::kIsRate);
  // With 3 iterations this is 600 × 262,144 bytes = 150 MB, divided by the measured time.
  state.counters["MB/s"] = benchmark::Counter(double(files) * double(kFileSize) / 1048576.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Update200Files)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Created before any benchmark runs, so the Qt objects in Site and the engine have an
  // application object.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
