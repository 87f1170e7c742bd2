#pragma once
// Byte streams of the print module: a small abstract TStream with memory and
// file implementations, plus the typed little-endian readers and writers the
// print file uses.
//
// Streams that keep their bytes in one block of memory (TMemoryStream) publish
// that block to the base class, so the typed readers and writers touch it
// directly and make no virtual call; TFileStreamDelete publishes a window of
// its file the same way and refills it when a read leaves it.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/errors.h"

namespace kesp {

static_assert(std::endian::native == std::endian::little,
              "the print file is little-endian; this code assumes a little-endian host");

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
 public:
  TStream() = default;
  virtual ~TStream();
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count);
  // Writes count bytes; returns how many were written.
  virtual int64_t Write(const void* buffer, int64_t count);
  // Moves the position; returns the new position. Positions past the end are allowed.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin);
  virtual int64_t Size();
  // Grows (new bytes are zero) or cuts the stream.
  virtual void SetSize(int64_t newSize);
  // Contiguous bytes of the whole stream, or nullptr for streams without one.
  uint8_t* Memory() const { return fDirect && !fWindowed ? fMem : nullptr; }

  int64_t Position() { return fDirect ? fPos : Seek(0, TSeekOrigin::Current); }
  void SetPosition(int64_t pos) {
    if (fDirect && pos >= 0) fPos = pos;
    else Seek(pos, TSeekOrigin::Beginning);
  }
  // Bytes from the position to the end (0 when the position is past the end).
  int64_t Remaining() {
    if (fDirect) return fSize > fPos ? fSize - fPos : 0;
    int64_t p = Position(), s = Size();
    return s > p ? s - p : 0;
  }

  // Reads exactly count bytes or throws EReadError.
  void ReadBuffer(void* buffer, int64_t count) {
    if (fDirect) {
      int64_t off = fPos - fWinStart;
      if (count >= 0 && off >= 0 && count <= fWinEnd - fPos) {
        if (count) std::memcpy(buffer, fMem + off, static_cast<size_t>(count));
        fPos += count;
        return;
      }
      if (!fWindowed) ThrowReadError();
    }
    ReadBufferSlow(buffer, count);
  }
  // Writes exactly count bytes or throws EWriteError.
  void WriteBuffer(const void* buffer, int64_t count) {
    if (fDirect && fWritable && fPos <= fSize && count >= 0 && count <= fCapacity - fPos) {
      if (count) std::memcpy(fMem + fPos, buffer, static_cast<size_t>(count));
      fPos += count;
      if (fPos > fSize) fSize = fWinEnd = fPos;
      return;
    }
    WriteBufferSlow(buffer, count);
  }

  // Typed values (little-endian).
  int32_t ReadI32() { return ReadValue<int32_t>(); }
  uint32_t ReadU32() { return ReadValue<uint32_t>(); }
  uint16_t ReadU16() { return ReadValue<uint16_t>(); }
  uint8_t ReadU8() {
    if (fDirect && fPos >= fWinStart && fPos < fWinEnd) return fMem[fPos++ - fWinStart];
    return ReadValue<uint8_t>();
  }
  double ReadF64() { return ReadValue<double>(); }
  void WriteI32(int32_t v) { WriteBuffer(&v, 4); }
  void WriteU16(uint16_t v) { WriteBuffer(&v, 2); }
  void WriteU8(uint8_t v) { WriteBuffer(&v, 1); }
  void WriteF64(double v) { WriteBuffer(&v, 8); }

  // String: i32 byte count n, n bytes. A count of 0 or less gives "".
  std::string ReadString();
  void WriteString(std::string_view s);
  // Checks that count bytes can still be read before anything is allocated
  // for them; throws EReadError otherwise.
  void RequireRemaining(int64_t count) {
    if (count < 0 || count > Remaining()) ThrowReadError();
  }
  // Seeks to a record end read from the stream. A target before minPos (the
  // record's own start) would read the same bytes again: the data are damaged.
  void SeekRecordEnd(int64_t target, int64_t minPos);

  // Copies count bytes from the position of source to this stream. count 0
  // copies the whole source from its start (as the classic CopyFrom).
  int64_t CopyFrom(TStream& source, int64_t count);

  [[noreturn]] static void ThrowReadError();
  [[noreturn]] static void ThrowDamaged();

 protected:
  void ReadBufferSlow(void* buffer, int64_t count);
  void WriteBufferSlow(const void* buffer, int64_t count);

  template <typename T>
  T ReadValue() {
    T v;
    ReadBuffer(&v, sizeof(T));
    return v;
  }

  // With fDirect the base keeps position and size, and the bytes of the
  // stream positions [fWinStart, fWinEnd) stand at fMem. Whole-memory streams
  // have fWinStart 0 and fWinEnd == fSize; windowed ones (fWindowed) move the
  // window in their Read.
  uint8_t* fMem = nullptr;
  int64_t fPos = 0;
  int64_t fSize = 0;
  int64_t fCapacity = 0;
  int64_t fWinStart = 0;
  int64_t fWinEnd = 0;
  bool fDirect = false;
  bool fWindowed = false;
  bool fWritable = false;
};

// A stream in one growable block of memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream();
  explicit TMemoryStream(std::string_view bytes);
  ~TMemoryStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return fSize; }
  void SetSize(int64_t newSize) override;

  // Makes room for at least capacity bytes without changing the size.
  void Reserve(int64_t capacity);
  // Releases spare room above the size.
  void ShrinkToFit();
  void Clear();
  // Takes over a block allocated with malloc holding size bytes.
  void Adopt(uint8_t* block, int64_t size, int64_t capacity);
  // Gives the block away (to be released with free); the stream is empty afterwards.
  uint8_t* Release(int64_t* size, int64_t* capacity);

  std::string_view View() const {
    return {reinterpret_cast<const char*>(fMem), static_cast<size_t>(fSize)};
  }
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);
  void LoadFromStream(TStream& source);  // the whole source from its start

 private:
  void Grow(int64_t needed);
};

// A read-only stream over bytes that belong to someone else (who keeps
// them alive and unchanged while the stream is used).
class TMemoryViewStream : public TStream {
 public:
  TMemoryViewStream(const void* data, int64_t size);
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return fSize; }
  void SetSize(int64_t newSize) override;
};

// The print module's name for memory streams used for whole files.
using TSmallMemoryStream = TMemoryStream;

enum class TFileMode { Create, OpenRead, OpenReadWrite };

// A stream on a file.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& fileName, TFileMode mode);
  ~TFileStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t newSize) override;
  // Forces the written bytes to the disk.
  void Flush();

  const std::string& FileName() const { return fFileName; }

 protected:
  std::string fFileName;
  int fHandle = -1;
};

// A read-only stream on a temporary file that deletes the file when it is
// released. It reads the file through a window of 1 MB.
class TFileStreamDelete : public TStream {
 public:
  explicit TFileStreamDelete(const std::string& fileName);
  ~TFileStreamDelete() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return fSize; }
  void SetSize(int64_t newSize) override;

  const std::string& FileName() const { return fFileName; }

 private:
  void Fill(int64_t pos);
  std::string fFileName;
  int fHandle = -1;
  std::unique_ptr<uint8_t[]> fWindow;
};

}  // namespace kesp
