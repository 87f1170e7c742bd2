// The three inflaters side by side on the same stored bodies: zlib (the
// reference, and what writes the files), libdeflate (whole buffer in, whole
// buffer out) and ISA-L's igzip (streams). Two sets:
// - demo: 200 demo documents as the archive stores them (bare bodies, each
//   inflated into memory as a whole);
// - large: one body of 3,000 demo documents (above the size that goes to a
//   temporary file): zlib and ISA-L stream it in 256 KB pieces, as the
//   loader writes it to the temporary file; libdeflate needs the whole
//   output at once.
// Each inflater checks the zlib check value (adler32) itself; the bytes are
// compared with zlib's once before timing. Also: DecompressStreamInPlace, the
// program's own entry, on both sets.
#include <benchmark/benchmark.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/userio.h"
#include "demo/demogenerator.h"
#include "printjob/druckjob.h"
#include "printjob/zstream.h"

using namespace kesp;

namespace {

constexpr size_t kPiece = 256 * 1024;

struct Body {
  std::string stored;
  size_t plainSize = 0;
};

struct Sets {
  std::vector<Body> demo;
  std::vector<Body> large;
};

// Inflates the whole body in one call into a buffer of exactly plainSize bytes. It returns an
// empty string on any zlib error, so a mismatch then shows up as a size difference in SameBytes.
std::string ZlibWhole(const std::string& in, size_t plainSize) {
  std::string out(plainSize, '\0');
  uLongf n = plainSize;
  int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
                      in.size());
  if (rc != Z_OK) return {};
  out.resize(n);
  return out;
}

// Measures a body's inflated size by streaming it through one reused kPiece buffer and counting
// only total_out. It returns 0 unless the stream reaches its end, so a truncated body gets
// plainSize 0.
size_t PlainSizeOf(const std::string& stored) {
  z_stream z{};
  inflateInit(&z);
  std::vector<unsigned char> buf(kPiece);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
  z.avail_in = static_cast<uInt>(stored.size());
  int rc;
  do {
    z.next_out = buf.data();
    z.avail_out = kPiece;
    rc = inflate(&z, Z_NO_FLUSH);
  } while (rc == Z_OK);
  size_t n = z.total_out;
  inflateEnd(&z);
  return rc == Z_STREAM_END ? n : 0;
}

Sets& Data() {
  // The sets are built once, on the first call, by a static initialiser, so generating the
  // documents is never part of a timed run.
  static Sets s = [] {
    Sets r;
    for (int i = 0; i < 200; ++i) {
      Body b;
      b.stored = GenerateDemoDocument(2024, i);
      b.plainSize = PlainSizeOf(b.stored);
      r.demo.push_back(std::move(b));
    }
    TDruckJob job;
    GenerateDemoJob(job, 2024, 3000);
    TMemoryStream ms;
    job.SaveToStream(ms);
    std::string file(ms.View());
    int32_t len;
    // Reads a 32-bit length from the saved job at offset 26, in host byte order, and takes that
    // many bytes from offset 30 as the large body.
    std::memcpy(&len, file.data() + 26, 4);
    Body b;
    b.stored = file.substr(30, static_cast<size_t>(len));
    b.plainSize = PlainSizeOf(b.stored);
    r.large.push_back(std::move(b));
    return r;
  }();
  return s;
}

// --- the three inflaters, whole (demo) and streamed (large) ---

size_t ZlibInflate(const Body& b, std::vector<uint8_t>& out, bool streamed) {
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.stored.data()));
  z.avail_in = static_cast<uInt>(b.stored.size());
  size_t total = 0;
  int rc;
  do {
    // When streamed, every piece lands at the start of the same kPiece buffer and overwrites the
    // previous one; only total_out grows. For example, a 1 MB body passes through the buffer in
    // four 256 KB pieces.
    z.next_out = out.data() + (streamed ? 0 : total);
    z.avail_out = static_cast<uInt>(streamed ? kPiece : out.size() - total);
    rc = inflate(&z, Z_NO_FLUSH);
    // The byte count comes from total_out rather than from summing pieces, so it is correct in
    // both modes.
    total = z.total_out;
  } while (rc == Z_OK);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? total : 0;
}

size_t LibdeflateInflate(const Body& b, std::vector<uint8_t>& out, bool) {
  // One decompressor per thread is allocated on first use and reused for every body.
  static thread_local libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t n = 0;
  auto rc = libdeflate_zlib_decompress(d, b.stored.data(), b.stored.size(), out.data(), out.size(), &n);
  return rc == LIBDEFLATE_SUCCESS ? n : 0;
}

size_t IsalInflate(const Body& b, std::vector<uint8_t>& out, bool streamed) {
  // The inflate state is thread_local and is reinitialised on each call, so no state carries over
  // between bodies.
  static thread_local inflate_state st;
  isal_inflate_init(&st);
  st.crc_flag = ISAL_ZLIB;
  st.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(b.stored.data()));
  st.avail_in = static_cast<uint32_t>(b.stored.size());
  size_t total = 0;
  for (;;) {
    st.next_out = out.data() + (streamed ? 0 : total);
    const uint32_t room = static_cast<uint32_t>(streamed ? kPiece : out.size() - total);
    st.avail_out = room;
    int rc = isal_inflate(&st);
    // ISA-L exposes no running total here, so the count adds what each call wrote: the room it was
    // given minus avail_out.
    total += room - st.avail_out;
    if (rc < 0) return 0;
    if (st.block_state == ISAL_BLOCK_FINISH) return total;
    // All input is used up but the output still has room and the block is not finished, which
    // means the body is cut short: 0 is returned as a failure.
    if (st.avail_in == 0 && st.avail_out != 0) return 0;
  }
}

using Inflater = size_t (*)(const Body&, std::vector<uint8_t>&, bool);
const Inflater kInflaters[] = {ZlibInflate, LibdeflateInflate, IsalInflate};
const char* const kNames[] = {"zlib", "libdeflate", "isal"};

// state.range(0): inflater; state.range(1): 0 demo, 1 large
void BM_Inflate(benchmark::State& state) {
  const Inflater f = kInflaters[state.range(0)];
  const bool large = state.range(1) == 1;
  const auto& set = large ? Data().large : Data().demo;
  size_t biggest = 0, plain = 0;
  for (const Body& b : set) biggest = std::max(biggest, b.plainSize), plain += b.plainSize;
  // libdeflate, index 1, is never streamed. On the large set it gets an output buffer as big as
  // the whole body.
  const bool streamed = large && state.range(0) != 1;
  // Each call writes from the start of this buffer. In the whole mode it must hold the biggest
  // body in the set, and every smaller body fits in it too.
  std::vector<uint8_t> out(streamed ? kPiece : biggest);
  for (auto _ : state)
    for (const Body& b : set) {
      size_t n = f(b, out, streamed);
      if (n != b.plainSize) state.SkipWithError("wrong size");
      benchmark::DoNotOptimize(out.data());
    }
  state.SetLabel(std::string(kNames[state.range(0)]) + (large ? " large" : " demo"));
  // The throughput counts the plain bytes of the whole set on each iteration. For example, 3
  // iterations over 200 bodies count 3 × the sum of their plainSize.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(plain));
}

// The program's own entry: DecompressStreamInPlace on a memory stream
// (large: into a temporary file).
void BM_DecompressStreamInPlace(benchmark::State& state) {
  const bool large = state.range(0) == 1;
  const auto& set = large ? Data().large : Data().demo;
  size_t plain = 0;
  for (const Body& b : set) plain += b.plainSize;
  for (auto _ : state)
    for (const Body& b : set) {
      state.PauseTiming();
      TMemoryStream ms{std::string_view(b.stored)};
      state.ResumeTiming();
      auto r = DecompressStreamInPlace(ms);
      // If no new stream comes back, the result is read from ms itself, so its size is checked
      // instead.
      TStream& s = r ? *r : ms;
      if (static_cast<size_t>(s.Size()) != b.plainSize) state.SkipWithError("wrong size");
    }
  state.SetLabel(large ? "large" : "demo");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(plain));
}

BENCHMARK(BM_Inflate)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DecompressStreamInPlace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    // Times are keyed by the full run name, including the "/min_time:1.000" suffix that
    // MinTime(1.0) adds. main looks them up under exactly that name.
    for (const auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

// Every inflater gives zlib's bytes on every body.
bool SameBytes() {
  for (const auto* set : {&Data().demo, &Data().large})
    for (const Body& b : *set) {
      const std::string ref = ZlibWhole(b.stored, b.plainSize);
      // Index 0 is zlib, the reference itself. The others are run unstreamed into a full-size
      // buffer so that every byte can be compared.
      for (int k = 1; k < 3; ++k) {
        std::vector<uint8_t> out(b.plainSize);
        if (kInflaters[k](b, out, false) != ref.size() || std::memcmp(out.data(), ref.data(), ref.size()) != 0) {
          std::fprintf(stderr, "%s differs from zlib\n", kNames[k]);
          return false;
        }
      }
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Drawing code needs a Qt platform; offscreen is used unless the caller has already chosen one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  CapturingUserIO quiet;
  ScopedUI ui(&quiet);
  benchmark::Initialize(&argc, argv);
  size_t demoStored = 0, demoPlain = 0;
  for (const Body& b : Data().demo) demoStored += b.stored.size(), demoPlain += b.plainSize;
  std::printf("demo: %zu bodies, %.1f MB stored, %.1f MB plain; large: %.1f MB stored, %.1f MB plain\n",
              Data().demo.size(), demoStored / 1e6, demoPlain / 1e6, Data().large[0].stored.size() / 1e6,
              Data().large[0].plainSize / 1e6);
  // A wrong result from any inflater stops the program before anything is timed.
  if (!SameBytes()) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int set = 0; set < 2; ++set) {
    const double zlib = reporter.times["BM_Inflate/0/" + std::to_string(set) + "/min_time:1.000"];
    // A zlib time that is missing or zero, for example because a filter skipped the run, leaves
    // this set without ratios and avoids dividing by zero.
    if (zlib <= 0) continue;
    for (int k = 1; k < 3; ++k) {
      const double t = reporter.times["BM_Inflate/" + std::to_string(k) + "/" + std::to_string(set) + "/min_time:1.000"];
      if (t > 0) std::printf("%s %s / zlib = %.2f\n", kNames[k], set ? "large" : "demo", t / zlib);
    }
    const double own = reporter.times["BM_DecompressStreamInPlace/" + std::to_string(set) + "/min_time:1.000"];
    if (own > 0) std::printf("DecompressStreamInPlace %s / zlib = %.2f\n", set ? "large" : "demo", own / zlib);
  }
  benchmark::Shutdown();
  return 0;
}
