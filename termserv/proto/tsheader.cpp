/*
 * Fixed-layout encoding of the 344-byte channel header and block arithmetic for data transfers.
 * Integers are copied as raw host bytes and texts as a length byte followed by the characters.
 * CheckDataHeader uses BlockCount to validate announced sizes.
 */
#include "termserv/proto/tsheader.h"

#include <algorithm>
#include <cstring>

namespace kesp::ts {

namespace {

// Layout: Version 0..3, ResponseType length byte at 4 plus 50 characters up to 54, FileName length
// byte at 55 plus 255 characters up to 310, Execute at 311, then four 8-byte integers ending at
// 343.
constexpr int kOffVersion = 0;
constexpr int kOffResponseType = 4;
constexpr int kResponseTypeMax = 50;
constexpr int kOffFileName = 55;
constexpr int kFileNameMax = 255;
constexpr int kOffExecute = 311;
constexpr int kOffFullSize = 312;
constexpr int kOffBlockSize = 320;
constexpr int kOffBlocks = 328;
constexpr int kOffBlock = 336;

template <typename T>
void Put(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);  // the host is little-endian (checked in streams.h users)
}

template <typename T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Writes n and then n bytes; the bytes after them keep the buffer's zero fill.
void PutShortString(uint8_t* p, std::string_view s, int max) {
  const size_t n = std::min<size_t>(s.size(), static_cast<size_t>(max));
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, s.data(), n);
}

std::string GetShortString(const uint8_t* p, int max) {
  const size_t n = std::min<size_t>(p[0], static_cast<size_t>(max));
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

}  // namespace

THeaderBytes EncodeHeader(const TTSInfoRecord& h) {
  THeaderBytes b{};
  Put<int32_t>(b.data() + kOffVersion, h.Version);
  PutShortString(b.data() + kOffResponseType, h.ResponseType, kResponseTypeMax);
  PutShortString(b.data() + kOffFileName, h.FileName, kFileNameMax);
  b[kOffExecute] = h.Execute;
  Put<int64_t>(b.data() + kOffFullSize, h.FullSize);
  Put<int64_t>(b.data() + kOffBlockSize, h.BlockSize);
  Put<int64_t>(b.data() + kOffBlocks, h.Blocks);
  Put<int64_t>(b.data() + kOffBlock, h.Block);
  return b;
}

TTSInfoRecord DecodeHeader(const uint8_t* b) {
  TTSInfoRecord h;
  h.Version = Get<int32_t>(b + kOffVersion);
  h.ResponseType = GetShortString(b + kOffResponseType, kResponseTypeMax);
  h.FileName = GetShortString(b + kOffFileName, kFileNameMax);
  h.Execute = b[kOffExecute];
  h.FullSize = Get<int64_t>(b + kOffFullSize);
  h.BlockSize = Get<int64_t>(b + kOffBlockSize);
  h.Blocks = Get<int64_t>(b + kOffBlocks);
  h.Block = Get<int64_t>(b + kOffBlock);
  return h;
}

int64_t BlockCount(int64_t fullSize, int64_t blockSize) {
  if (fullSize <= 0 || blockSize <= 0) return 0;
  // Ceiling division with no risk of overflow from fullSize + blockSize: 1000 bytes in blocks of
  // 300 give 3 + 1 = 4.
  return fullSize / blockSize + (fullSize % blockSize != 0 ? 1 : 0);
}

int64_t BlockLength(int64_t fullSize, int64_t blockSize, int64_t block) {
  const int64_t blocks = BlockCount(fullSize, blockSize);
  if (block < 1 || block > blocks) return 0;
  if (block < blocks) return blockSize;
  // Only the last block can be shorter: block 4 of 1000 bytes in blocks of 300 holds 1000 - 3 *
  // 300 = 100 bytes.
  return fullSize - (block - 1) * blockSize;
}

std::string CheckDataHeader(const TTSInfoRecord& h, int64_t maxFullSize, int64_t maxBlockSize) {
  if (h.FullSize <= 0 || h.FullSize > maxFullSize)
    return "Ungültige Datengröße " + std::to_string(h.FullSize) + " (erlaubt bis " +
           std::to_string(maxFullSize) + " Bytes)";
  if (h.BlockSize <= 0 || h.BlockSize > maxBlockSize)
    return "Ungültige Blockgröße " + std::to_string(h.BlockSize) + " (erlaubt bis " +
           std::to_string(maxBlockSize) + " Bytes)";
  // Blocks must equal the computed count exactly, so a header cannot announce more or fewer blocks
  // than its size needs.
  if (h.Blocks != BlockCount(h.FullSize, h.BlockSize))
    return "Blockanzahl " + std::to_string(h.Blocks) + " passt nicht zu Größe " +
           std::to_string(h.FullSize) + " und Blockgröße " + std::to_string(h.BlockSize);
  // The announcing header carries Block 0, while numbered blocks start at 1.
  if (h.Block != 0) return "Unerwartete Blocknummer " + std::to_string(h.Block);
  return {};
}

int32_t TClientVersion::Version() const { return Get<int32_t>(bytes.data()); }

TClientVersion TClientVersion::Make(int32_t version, bool scan) {
  TClientVersion v;
  Put<int32_t>(v.bytes.data(), version);
  // Byte 260 is the one ScanInstalled reads; every byte between the version and it stays zero.
  v.bytes[260] = scan ? 1 : 0;
  return v;
}

}  // namespace kesp::ts
