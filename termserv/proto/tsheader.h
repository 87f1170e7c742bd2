#pragma once
// The message header of the workstation channel "KESP_T2": 344 bytes,
// little-endian, zero-filled before its fields are set. Shared by the
// program side and the workstation side.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kesp::ts {

inline constexpr char kChannelName[] = "KESP_T2";
inline constexpr int kHeaderSize = 344;
inline constexpr int kVersionRecordSize = 276;
inline constexpr int64_t kBlockToClient = 262144;    // blocks the program sends
inline constexpr int64_t kBlockFromClient = 524288;  // block size the program proposes
inline constexpr int64_t kSmallBlock = 1024;         // delete and run requests
inline constexpr int kReadPiece = 4096;              // bytes per channel read

// Command names (ResponseType).
inline constexpr char kVersion[] = "VERSION";
inline constexpr char kLoadClientFile[] = "LOAD_CLIENT_FILE";
inline constexpr char kLoadServerFile[] = "LOAD_SERVER_FILE";
inline constexpr char kClientFileExists[] = "CLIENTFILE_EXISTS";
inline constexpr char kClientFileVersion[] = "CLIENTFILE_VERSION";
inline constexpr char kClientFileSize[] = "CLIENTFILE_SIZE";
inline constexpr char kClientFileDelete[] = "CLIENTFILE_DELETE";
inline constexpr char kClientFileExecute[] = "CLIENTFILE_EXECUTE";
inline constexpr char kClientScanThread[] = "CLIENT_SCAN_THREAD";
inline constexpr char kClientScanSelectThread[] = "CLIENT_SCANSELECT_THREAD";
inline constexpr char kClientScanSelect[] = "CLIENT_SCANSELECT";
inline constexpr char kDialog[] = "DIALOG";
// The file name under which the workstation hands out its version record.
inline constexpr char kVersionFile[] = "KESPTERM$VERSION";

// TTSInfoRecord. Texts are byte strings in code page 1252.
struct TTSInfoRecord {
  int32_t Version = 1;
  std::string ResponseType;  // at most 50 bytes
  std::string FileName;      // at most 255 bytes
  uint8_t Execute = 0;
  int64_t FullSize = 0;
  int64_t BlockSize = 0;
  int64_t Blocks = 0;
  int64_t Block = 0;
};

using THeaderBytes = std::array<uint8_t, kHeaderSize>;

// Longer texts are cut to what the field holds.
THeaderBytes EncodeHeader(const TTSInfoRecord& h);
// Takes the bytes as they are; a length byte beyond its field is cut to the
// field (the field never reads past its 51 or 256 bytes).
TTSInfoRecord DecodeHeader(const uint8_t* bytes);

// Number of blocks for a size: ceil(fullSize / blockSize); 0 for bad input.
int64_t BlockCount(int64_t fullSize, int64_t blockSize);
// Length of block number `block` (from 1); 0 when it does not exist.
int64_t BlockLength(int64_t fullSize, int64_t blockSize, int64_t block);

// Checks the size fields of a header that announces data: FullSize in
// 1..maxFullSize, BlockSize in 1..maxBlockSize, Blocks matching FullSize and
// BlockSize, Block 0. Returns an empty text when they hold, else a German
// description of what is wrong.
std::string CheckDataHeader(const TTSInfoRecord& h, int64_t maxFullSize, int64_t maxBlockSize);

// Version record of the workstation add-on (276 bytes): bytes 0..3 the
// add-on's version, byte 260 non-zero when its scan module is there.
struct TClientVersion {
  std::array<uint8_t, kVersionRecordSize> bytes{};
  int32_t Version() const;
  bool ScanInstalled() const { return bytes[260] != 0; }
  static TClientVersion Make(int32_t version, bool scan);
};

}  // namespace kesp::ts
