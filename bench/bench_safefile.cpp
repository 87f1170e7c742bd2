// Safe writes into folders of different sizes: what the look for stale
// temporary files of killed writers adds to each write.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "common/safefile.h"

namespace {

// A folder with n files, a tenth of them other writers' temporary files.
struct Folder {
  QTemporaryDir dir;
  std::string path = dir.path().toStdString();
  explicit Folder(int n) {
    for (int i = 0; i < n; ++i) {
      const std::string name = i % 10 ? "seite-" + std::to_string(i) + ".png"
                                      : ".~kesp-" + std::to_string(1 + i) + "-1-abcdefghijkl~seite.png";
      std::ofstream(path + "/" + name) << "x";
    }
  }
};

void BM_SafeWrite4K(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  const std::string bytes(4096, 'b');
  for (auto _ : state) kesp::SafeWriteFile(folder.path + "/ziel.bwa", bytes);
}
BENCHMARK(BM_SafeWrite4K)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_StaleScanOnly(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(kesp::RemoveStaleTemporaries(folder.path));
}
BENCHMARK(BM_StaleScanOnly)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
