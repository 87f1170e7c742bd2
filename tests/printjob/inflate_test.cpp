// The fast inflaters (libdeflate in memory, ISA-L to a temporary file) give
// zlib's outcome on every stored body: the same bytes on intact streams, and
// on damaged ones the same result -- kept as a plain body, or the same error.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>

#include "common/userio.h"
#include "printjob/streams.h"
#include "printjob/zstream.h"

using namespace kesp;

namespace {

// Text-like bytes (compress about 4:1) or random ones (do not compress).
std::string Plain(size_t n, bool random, unsigned seed) {
  // Each word is picked four times in five (any nonzero rng() % 5); otherwise a number up to 99999
  // with a trailing comma is written. A word that runs past n is cut off, so the result is exactly
  // n bytes.
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  const char* const words[] = {"Rechnung ", "Betrag ", "EUR ", "Kunde ", "Zahlbar ", "\r\n", "Position "};
  for (size_t i = 0; i < n;) {
    if (random) {
      s[i++] = static_cast<char>(rng());
      continue;
    }
    const std::string w = rng() % 5 ? words[rng() % 7] : std::to_string(rng() % 100000) + ",";
    for (char c : w)
      if (i < n) s[i++] = c;
  }
  return s;
}

// Compresses in one call with the zlib wrapper when windowBits is 15. Level 0 writes stored
// blocks, and a smaller windowBits such as 10 gives a smaller window.
std::string Deflate(const std::string& plain, int level = Z_DEFAULT_COMPRESSION, int windowBits = 15) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // deflateBound plus 64 spare bytes is enough for a single Z_FINISH call to reach Z_STREAM_END,
  // so there is no output loop.
  std::string out(deflateBound(&z, plain.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Trims the buffer to what deflate actually wrote.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Outcome {
  // Inflated means the inflater produced new bytes. KeptAsPlain means the stored body came back
  // unchanged. Error means an EZlibError was thrown.
  enum Kind { Inflated, KeptAsPlain, Error } kind = KeptAsPlain;
  std::string bytes;  // inflated bytes, the unchanged stored bytes, or the error text
  bool operator==(const Outcome&) const = default;
};

std::string Describe(const Outcome& o) {
  // Indexed by Outcome::Kind, so this order must match the enum.
  const char* const kinds[] = {"entpackt", "unverändert", "Fehler"};
  return std::string(kinds[o.kind]) + " (" + std::to_string(o.bytes.size()) + " Bytes" +
         (o.kind == Outcome::Error ? ": " + o.bytes : "") + ")";
}

// Runs one inflater on a memory copy of the stored body and folds every result into an Outcome, so
// zlib and the fast inflaters can be compared with ==.
Outcome Inflate(const std::string& stored, TInflater inflater) {
  Outcome o;
  TMemoryStream s(stored);
  try {
    std::unique_ptr<TStream> r = DecompressStreamInPlace(s, inflater);
    // A null result means the outcome is in s itself, either inflated in place or left as it was.
    TStream& result = r ? *r : s;
    result.SetPosition(0);
    o.bytes.resize(static_cast<size_t>(result.Size()));
    result.ReadBuffer(o.bytes.data(), result.Size());
    // A returned stream or changed bytes count as inflated; the same bytes without a new stream
    // count as kept as plain.
    o.kind = (r || o.bytes != stored) ? Outcome::Inflated : Outcome::KeptAsPlain;
  } catch (const EZlibError& e) {
    o.kind = Outcome::Error;
    o.bytes = e.what();
  }
  return o;
}

struct Case {
  const char* name;
  // Gets a copy of the intact stream plus the plain text, so a damage can forge check values from
  // the real data.
  std::function<std::string(std::string stored, const std::string& plain)> damage;
  // expected outcome for a body inflated in memory / through a temporary file
  Outcome::Kind inMemory, throughFile;
};

// XOR with 0x55 changes every byte it touches, whatever its value.
void FlipByte(std::string& s, size_t at) { s[at] = static_cast<char>(s[at] ^ 0x55); }

const Case kCases[] = {
    {"intact", [](std::string s, const std::string&) { return s; }, Outcome::Inflated, Outcome::Inflated},
    {"cut by one byte", [](std::string s, const std::string&) { return s.substr(0, s.size() - 1); },
     Outcome::KeptAsPlain, Outcome::Error},
    {"check value missing", [](std::string s, const std::string&) { return s.substr(0, s.size() - 4); },
     Outcome::KeptAsPlain, Outcome::Error},
    {"cut in half", [](std::string s, const std::string&) { return s.substr(0, s.size() / 2); },
     Outcome::KeptAsPlain, Outcome::Error},
    {"wrong adler32",
     [](std::string s, const std::string&) {
       // The last byte belongs to the four-byte check value, so only the check is damaged and the
       // compressed data stays intact.
       FlipByte(s, s.size() - 1);
       return s;
     },
     Outcome::KeptAsPlain, Outcome::Error},
    {"adler32 of other data",
     [](std::string s, const std::string& plain) {
       // Checksum of the plain text without its last byte: a valid-looking check value that does
       // not belong to this data.
       const uLong a = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(plain.data()),
                               static_cast<uInt>(plain.size() - 1));
       // Written most significant byte first, as the zlib trailer stores it, with shifts 24, 16, 8
       // and 0.
       for (int i = 0; i < 4; ++i) s[s.size() - 4 + i] = static_cast<char>(a >> (24 - 8 * i));
       return s;
     },
     Outcome::KeptAsPlain, Outcome::Error},
    {"bad header check bits",
     [](std::string s, const std::string&) {
       // The first two header bytes must form a multiple of 31; adding one to the second byte
       // breaks that.
       s[1] = static_cast<char>(s[1] + 1);
       return s;
     },
     Outcome::KeptAsPlain, Outcome::KeptAsPlain},
    {"preset dictionary asked for",
     [](std::string s, const std::string&) {
       s[0] = 0x78, s[1] = static_cast<char>(0xBB);  // FDICT, check bits right
       return s;
     },
     Outcome::KeptAsPlain, Outcome::KeptAsPlain},
    {"method other than deflate",
     [](std::string s, const std::string&) {
       s[0] = 0x79;  // method 9, check bits right
       // Picks the second byte so the header becomes a multiple of 31: 0x79 * 256 = 30976, 30976 %
       // 31 = 7, 31 - 7 = 24, and 30976 + 24 = 31000 = 31 * 1000.
       s[1] = static_cast<char>((31 - (0x79 * 256) % 31) % 31);
       return s;
     },
     Outcome::KeptAsPlain, Outcome::KeptAsPlain},
    {"garbage after a good header",
     [](std::string s, const std::string&) {
       // Fixed seed, so the garbage is the same on every run and both inflaters see identical
       // input.
       std::mt19937 rng(3);
       for (size_t i = 2; i < s.size(); ++i) s[i] = static_cast<char>(rng());
       return s;
     },
     Outcome::KeptAsPlain, Outcome::Error},
    {"damaged in the middle",
     [](std::string s, const std::string&) {
       // Eight flipped bytes around the middle land in compressed data, well away from the header
       // and the trailer.
       for (size_t i = s.size() / 2; i < s.size() / 2 + 8; ++i) FlipByte(s, i);
       return s;
     },
     Outcome::KeptAsPlain, Outcome::Error},
    {"reserved block type",
     [](std::string s, const std::string&) {
       // Sets both bits of the first block's type field, giving the type deflate reserves.
       s[2] = static_cast<char>(s[2] | 0x06);
       return s;
     },
     Outcome::KeptAsPlain, Outcome::Error},
    {"bytes after the end of the stream",
     [](std::string s, const std::string&) { return s + "Nachlauf hinter dem Datenstrom"; }, Outcome::Inflated,
     Outcome::Inflated},
};

// Both ways: a body inflated in memory, one through a temporary file
struct Size {
  const char* name;
  size_t plainBytes;
  bool random;
  bool throughFile;
};
// 200 KiB of text shrinks to about a quarter, while 600 KiB of random bytes does not shrink. This
// puts the two rows on either side of kInflateToFileAbove.
const Size kSizes[] = {{"im Speicher", 200 * 1024, false, false}, {"über Datei", 600 * 1024, true, true}};

}  // namespace

TEST(Inflate, FastInflatersGiveZlibsOutcomeOnIntactAndDamagedStreams) {
  CapturingUserIO io;
  ScopedUI ui(&io);
  for (const Size& size : kSizes) {
    const std::string plain = Plain(size.plainBytes, size.random, 11);
    const std::string intact = Deflate(plain);
    // Guards the premise of each row: only the through-file row may produce a body above the
    // threshold. Otherwise the expected kinds below would test the wrong path.
    ASSERT_EQ(static_cast<int64_t>(intact.size()) > kInflateToFileAbove, size.throughFile);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(size.name) + ", " + c.name);
      // The stored body is compared against zlib's result, not against a fixed answer. The
      // expected kind depends on which path the body size selects.
      const std::string stored = c.damage(intact, plain);
      const Outcome zlib = Inflate(stored, TInflater::Zlib);
      const Outcome fast = Inflate(stored, TInflater::Fast);
      EXPECT_EQ(fast, zlib) << "schnell: " << Describe(fast) << ", zlib: " << Describe(zlib);
      EXPECT_EQ(zlib.kind, size.throughFile ? c.throughFile : c.inMemory) << Describe(zlib);
      // An inflated result must be exactly the original text, and a kept body must be
      // byte-identical to what was stored.
      if (zlib.kind == Outcome::Inflated) EXPECT_TRUE(zlib.bytes == plain);
      if (zlib.kind == Outcome::KeptAsPlain) EXPECT_TRUE(zlib.bytes == stored);
    }
  }
}

// What zlib writes in other forms, and bodies that go beyond a first guess of
// the plain size: the same bytes from both.
TEST(Inflate, FastInflatersGiveZlibsBytesOnEveryKindOfStream) {
  CapturingUserIO io;
  ScopedUI ui(&io);
  struct Stream {
    const char* name;
    std::string plain;
    int level, windowBits;
  };
  // Covers the empty stream, a single byte, stored blocks, both level extremes, a small window, a
  // ratio above 1000 to 1, and a large stored body.
  const Stream streams[] = {
      {"leer", "", Z_DEFAULT_COMPRESSION, 15},
      {"ein Byte", "x", Z_DEFAULT_COMPRESSION, 15},
      {"gespeicherte Blöcke", Plain(100000, false, 1), 0, 15},
      {"schnellste Stufe", Plain(150000, false, 2), 1, 15},
      {"stärkste Stufe", Plain(150000, false, 3), 9, 15},
      {"kleines Fenster (nur zlib)", Plain(150000, false, 4), Z_DEFAULT_COMPRESSION, 10},
      {"über 1000-fach verdichtet", std::string(3'000'000, 'a'), 9, 15},
      {"groß, gespeicherte Blöcke", Plain(700000, true, 5), 0, 15},
  };
  for (const Stream& s : streams) {
    SCOPED_TRACE(s.name);
    const std::string stored = Deflate(s.plain, s.level, s.windowBits);
    const Outcome zlib = Inflate(stored, TInflater::Zlib);
    const Outcome fast = Inflate(stored, TInflater::Fast);
    // Every one of these is an intact stream, so zlib must inflate it; the fast path is then held
    // to zlib's bytes.
    EXPECT_EQ(zlib.kind, Outcome::Inflated) << Describe(zlib);
    EXPECT_TRUE(zlib.bytes == s.plain) << Describe(zlib);
    EXPECT_TRUE(fast == zlib) << "schnell: " << Describe(fast) << ", zlib: " << Describe(zlib);
  }
}
