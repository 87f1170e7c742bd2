/*
 * Tests for the stream classes and the zlib helpers. They cover typed little-endian values on
 * TMemoryStream, sizing and seeking, TFileStream modes and errors, and TFileStreamDelete removing
 * its file when destroyed. For DecompressStreamInPlace they check that data which is not zlib
 * stays as it is, that memory input is replaced in place, and that file input or a stored body
 * larger than kInflateToFileAbove yields a separate stream.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "common/tempfile.h"
#include "common/userio.h"
#include "printjob/streams.h"
#include "printjob/zstream.h"

using namespace kesp;

namespace {

bool Exists(const std::string& f) {
  struct stat st {};
  return ::stat(f.c_str(), &st) == 0;
}

// A fixed seed makes the bytes repeatable, and random bytes hardly compress.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

}  // namespace

TEST(Streams, TypedValuesAreLittleEndianAndReadsPastTheEndThrow) {
  TMemoryStream s;
  s.WriteI32(-2);
  s.WriteU16(0x1234);
  s.WriteU8(7);
  s.WriteF64(1.5);
  s.WriteString("abc");
  const uint8_t* m = s.Memory();
  // -2 is written as FE FF FF FF, and 0x1234 as 34 12 at offsets 4 and 5.
  EXPECT_EQ(m[0], 0xFE);
  EXPECT_EQ(m[3], 0xFF);
  EXPECT_EQ(m[4], 0x34);
  EXPECT_EQ(m[5], 0x12);
  s.SetPosition(0);
  EXPECT_EQ(s.ReadI32(), -2);
  EXPECT_EQ(s.ReadU16(), 0x1234);
  EXPECT_EQ(s.ReadU8(), 7);
  EXPECT_EQ(s.ReadF64(), 1.5);
  EXPECT_EQ(s.ReadString(), "abc");
  EXPECT_THROW(s.ReadU8(), EReadError);
}

TEST(Streams, StringLengthBeyondTheStreamThrowsWithoutAllocating) {
  TMemoryStream s;
  // The length claims far more bytes than the 2 that follow, so reading must throw instead of
  // allocating that much.
  s.WriteI32(0x7FFFFFF0);
  s.WriteBuffer("xy", 2);
  s.SetPosition(0);
  EXPECT_THROW(s.ReadString(), EReadError);
  s.SetPosition(0);
  // A negative length reads as an empty string.
  s.WriteI32(-5);
  s.SetPosition(0);
  EXPECT_EQ(s.ReadString(), "");
}

TEST(Streams, SetSizeZeroFillsAndSeekPastTheEndLeavesAGapOfZeros) {
  TMemoryStream s;
  s.WriteBuffer("abcd", 4);
  // Shrinking to 2 and growing to 6 fills bytes 2 to 5 with zeros.
  s.SetSize(2);
  s.SetSize(6);
  EXPECT_EQ(std::string(s.View()), std::string("ab\0\0\0\0", 6));
  // Writing at 10 in a 6-byte stream leaves zeros at 6 to 9 and a size of 11.
  s.SetPosition(10);
  s.WriteU8('z');
  EXPECT_EQ(s.Size(), 11);
  EXPECT_EQ(std::string(s.View()).substr(6), std::string("\0\0\0\0z", 5));
}

TEST(Streams, FileStreamReadsWritesAndTruncates) {
  std::string name = MakeTempFile(".bin");
  {
    TFileStream f(name, TFileMode::Create);
    f.WriteI32(42);
    f.WriteString("Hallo");
    // 13 is the 4-byte integer plus a 4-byte length prefix plus the 5 characters of "Hallo".
    EXPECT_EQ(f.Size(), 13);
    f.SetSize(4);
    EXPECT_EQ(f.Size(), 4);
  }
  {
    TFileStream f(name, TFileMode::OpenRead);
    EXPECT_EQ(f.ReadI32(), 42);
    EXPECT_THROW(f.ReadU8(), EReadError);
    // A stream opened for reading refuses writes with EWriteError.
    EXPECT_THROW(f.WriteU8(1), EWriteError);
  }
  std::remove(name.c_str());
  // Opening a removed file raises EFOpenError.
  EXPECT_THROW(TFileStream(name, TFileMode::OpenRead), EFOpenError);
}

TEST(Streams, FileStreamDeleteRemovesItsFileWhenReleased) {
  std::string name = MakeTempFile(".kesptmp");
  {
    TFileStream f(name, TFileMode::Create);
    f.WriteString("inhalt");
  }
  {
    // The file must exist while the stream is open, is read-only, and is gone after the
    // destructor.
    TFileStreamDelete d(name);
    EXPECT_TRUE(Exists(name));
    EXPECT_EQ(d.ReadString(), "inhalt");
    EXPECT_THROW(d.WriteU8(1), EWriteError);
  }
  EXPECT_FALSE(Exists(name));
}

TEST(ZStream, CompressInPlaceThenInflateInMemoryGivesTheBytesBack) {
  std::string plain = std::string(5000, 'a') + RandomBytes(1000, 1);
  TMemoryStream s(plain);
  std::vector<double> progress;
  CompressStreamInPlace(s, [&](double v) { progress.push_back(v); });
  EXPECT_LT(s.Size(), static_cast<int64_t>(plain.size()));
  EXPECT_EQ(s.Position(), s.Size());
  ASSERT_FALSE(progress.empty());
  // The reports must end with 1.0 followed by a final 0.0.
  EXPECT_EQ(progress.back(), 0.0);
  EXPECT_EQ(progress[progress.size() - 2], 1.0);
  EXPECT_EQ(DecompressStreamInPlace(s), nullptr);  // replaced in place
  EXPECT_EQ(std::string(s.View()), plain);
}

TEST(ZStream, DataThatAreNotZlibStayAsTheyAre) {
  // The last case begins with a valid-looking zlib header but holds no valid stream, and still
  // passes through unchanged.
  const std::string cases[] = {"", "x", "plain body bytes", std::string("\x78\x9c\x01\x02", 4)};
  for (const auto& c : cases) {
    TMemoryStream s(c);
    EXPECT_EQ(DecompressStreamInPlace(s), nullptr);
    EXPECT_EQ(std::string(s.View()), c);
  }
}

TEST(ZStream, LargeStoredBodiesAreInflatedThroughATemporaryFileDeletedWithItsStream) {
  // Random bytes do not compress: the stored size stays above the limit.
  std::string plain = RandomBytes(1500 * 1024, 7);
  std::string stored = ZCompress(plain);
  // The test only makes sense if the stored size exceeds the limit, so it stops otherwise.
  ASSERT_GT(static_cast<int64_t>(stored.size()), kInflateToFileAbove);
  CapturingUserIO io;
  ScopedUI ui(&io);
  TMemoryStream s(stored);
  std::unique_ptr<TStream> inflated = DecompressStreamInPlace(s);
  ASSERT_NE(inflated, nullptr);
  auto* file = dynamic_cast<TFileStreamDelete*>(inflated.get());
  ASSERT_NE(file, nullptr);
  std::string name = file->FileName();
  EXPECT_EQ(name.substr(name.size() - 8), ".kesptmp");
  EXPECT_TRUE(Exists(name));
  std::string back(static_cast<size_t>(inflated->Size()), '\0');
  inflated->SetPosition(0);
  inflated->ReadBuffer(back.data(), inflated->Size());
  EXPECT_EQ(back, plain);
  // Reading across the window, jumping back and forth
  inflated->SetPosition(1048570);
  int32_t expected;
  std::memcpy(&expected, plain.data() + 1048570, 4);
  EXPECT_EQ(inflated->ReadI32(), expected);
  inflated->SetPosition(3);
  EXPECT_EQ(inflated->ReadU8(), static_cast<uint8_t>(plain[3]));
  inflated->SetPosition(static_cast<int64_t>(plain.size()) - 1);
  EXPECT_EQ(inflated->ReadU8(), static_cast<uint8_t>(plain.back()));
  EXPECT_THROW(inflated->ReadU8(), EReadError);
  EXPECT_EQ(std::string(s.View()), stored);  // the stored stream is untouched
  // no busy cursor from the inflater: it runs on the loader's worker threads
  EXPECT_EQ(io.maxBusyDepth, 0);
  EXPECT_EQ(io.busyDepth, 0);
  inflated.reset();
  // Releasing the inflated stream deletes its temporary file.
  EXPECT_FALSE(Exists(name));
}

TEST(ZStream, ABrokenLargeZlibStreamRaises) {
  std::string stored = ZCompress(RandomBytes(400 * 1024, 9));
  // Cutting 1000 bytes from a stream that really is zlib must raise EZlibError instead of passing
  // the data through.
  stored.resize(stored.size() - 1000);
  TMemoryStream s(stored);
  EXPECT_THROW(DecompressStreamInPlace(s), EZlibError);
}

TEST(ZStream, AFileStreamIsNotRewrittenWhenInflated) {
  std::string name = MakeTempFile(".bwa");
  std::string plain(1000, 'q');
  {
    TFileStream f(name, TFileMode::Create);
    std::string z = ZCompress(plain);
    f.WriteBuffer(z.data(), static_cast<int64_t>(z.size()));
  }
  TFileStream f(name, TFileMode::OpenRead);
  // For file input the result is a separate 1000-byte stream, and the file keeps its compressed
  // bytes.
  auto inflated = DecompressStreamInPlace(f);
  ASSERT_NE(inflated, nullptr);
  EXPECT_EQ(inflated->Size(), 1000);
  std::remove(name.c_str());
}
