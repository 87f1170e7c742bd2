// Transfer rate of the workstation bridge over the socket transport: a
// 50 MB file to the real kesp-workstation program and back. "remote" runs
// with the breathing pause after every read that remote sessions take.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <string>

#include "common/session.h"
#include "printjob/streams.h"
#include "termserv/bridge.h"
#include "termserv/transport.h"

namespace {

// 50 × 2^20 = 52,428,800 bytes.
constexpr int64_t kSize = int64_t{50} << 20;

struct Workstation {
  QTemporaryDir dir;
  QProcess process;
  QString socket;
  // Starts the program on a socket inside the temporary folder and waits up to 1000 × 10 ms = 10 s
  // for the socket file to appear; only then is the bridge pointed at it.
  Workstation() {
    socket = dir.path() + QStringLiteral("/ws.sock");
    QDir(dir.path()).mkpath(QStringLiteral("download"));
    process.start(QStringLiteral(KESP_BINARY_DIR "/apps/kesp-workstation/kesp-workstation"),
                  {QStringLiteral("--socket"), socket, QStringLiteral("--ordner"), dir.path() + "/download",
                   QStringLiteral("--ohne-scanner")});
    process.waitForStarted();
    for (int i = 0; i < 1000 && !QFileInfo::exists(socket); ++i) QThread::msleep(10);
    kesp::SetWorkstationSocket(socket.toStdString());
  }
  ~Workstation() {
    process.terminate();
    process.waitForFinished();
  }
};

// Started on first use and shut down when the program ends, so both benchmarks share one process.
Workstation& Ws() {
  static Workstation ws;
  return ws;
}

void BM_SendToWorkstation(benchmark::State& state) {
  Workstation& ws = Ws();
  kesp::SetRemoteSession(false);
  // The source bytes are built outside the loop, so only sending is timed.
  kesp::TMemoryStream src(std::string(static_cast<size_t>(kSize), 'k'));
  for (auto _ : state) {
    kesp::TTerminalServer_Extention bridge;
    if (!bridge.WriteStreamToClient(src, QStringLiteral("bench.bin"), 0)) state.SkipWithError("send failed");
  }
  // the add-on has stored the last file once it is complete
  const QString target = ws.dir.path() + QStringLiteral("/download/bench.bin");
  // Waits up to 10 s for the file to reach its full size.
  for (int i = 0; i < 1000 && QFileInfo(target).size() != kSize; ++i) QThread::msleep(10);
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_SendToWorkstation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FetchFromWorkstation(benchmark::State& state) {
  Workstation& ws = Ws();
  // Arg 0 runs the local session, Arg 1 the remote one.
  const bool remote = state.range(0) != 0;
  const QString target = ws.dir.path() + QStringLiteral("/download/bench.bin");
  // The fetch reads the file stored by the send benchmark; it waits up to 10 s until the file has
  // its full size.
  for (int i = 0; i < 1000 && QFileInfo(target).size() != kSize; ++i) QThread::msleep(10);
  kesp::SetRemoteSession(remote);
  for (auto _ : state) {
    kesp::TTerminalServer_Extention bridge;
    kesp::TMemoryStream dest;
    if (!bridge.ReadStreamFromClient(dest, QStringLiteral("bench.bin"), 5000, "LOAD_CLIENT_FILE") ||
        dest.Size() != kSize)
      state.SkipWithError("fetch failed");
  }
  // Reset so that later runs are not left in remote mode.
  kesp::SetRemoteSession(false);
  state.SetBytesProcessed(state.iterations() * kSize);
  state.SetLabel(remote ? "remote" : "local");
}
BENCHMARK(BM_FetchFromWorkstation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // Offscreen is forced, so no display is needed for the QApplication.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
