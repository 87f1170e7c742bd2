/*
 * Implements the byte streams whose inline fast paths are declared in the header. The base class
 * holds the fallback loops for exact reads and writes, the length-prefixed strings, record-end
 * seeks and copying between streams. TMemoryStream owns a malloc block that grows by half each
 * time, and TMemoryViewStream reads borrowed bytes. TFileStream wraps a file descriptor and
 * retries on EINTR. TFileStreamDelete reads a temporary file through a window that it refills with
 * pread, and deletes the file on destruction. The memory-based classes keep the position, size and
 * window bounds in the base fields, so reads and writes inside those bounds need no virtual call.
 */
#include "printjob/streams.h"

#include "common/safefile.h"
#include "common/tempfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "common/worklimits.h"

namespace kesp {

namespace {

// Reads errno at the moment it is called, so it must run before anything else that could change
// errno.
std::string SysError() { return std::strerror(errno); }

}  // namespace

// ---------------------------------------------------------------- TStream

TStream::~TStream() = default;

// These defaults read and write nothing, so ReadBufferSlow and WriteBufferSlow throw on a stream
// that does not override them, and Size reports 0.
int64_t TStream::Read(void*, int64_t) { return 0; }
int64_t TStream::Write(const void*, int64_t) { return 0; }
int64_t TStream::Seek(int64_t, TSeekOrigin) { return 0; }
// Finds the size by seeking to the end and back again, which costs three Seek calls.
int64_t TStream::Size() {
  int64_t pos = Seek(0, TSeekOrigin::Current);
  int64_t end = Seek(0, TSeekOrigin::End);
  Seek(pos, TSeekOrigin::Beginning);
  return end;
}
void TStream::SetSize(int64_t) { throw EWriteError("Stream-Schreibfehler"); }

void TStream::ThrowReadError() { throw EReadError("Stream-Lesefehler"); }

void TStream::ThrowDamaged() {
  throw EReadError("Stream-Lesefehler: ungültiger Verweis auf ein Datensatzende");
}

// Loops because Read may return fewer bytes than asked. A return of 0 or less before count is
// reached means the data ended, and it throws. Non-direct streams always come here; direct ones
// come here only when a windowed stream leaves its window.
void TStream::ReadBufferSlow(void* buffer, int64_t count) {
  if (count < 0) ThrowReadError();
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    int64_t n = Read(p, count);
    if (n <= 0) ThrowReadError();
    p += n;
    count -= n;
  }
}

// Reached when the fast path cannot take the bytes, for example a TMemoryStream without enough
// capacity, whose Write then grows the block.
void TStream::WriteBufferSlow(const void* buffer, int64_t count) {
  if (count < 0) throw EWriteError("Stream-Schreibfehler");
  auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    int64_t n = Write(p, count);
    if (n <= 0) throw EWriteError("Stream-Schreibfehler");
    p += n;
    count -= n;
  }
}

std::string TStream::ReadString() {
  int32_t n = ReadI32();
  // A count of zero or less consumes only the four count bytes.
  if (n <= 0) return {};
  // Names, watermarks and barcode texts: none comes near this.
  if (n > limits::kMaxTextLength) throw EReadError(limits::kTextTextLength);
  // Checks that the bytes are present before allocating n of them, so a damaged count on a short
  // stream throws without allocating.
  RequireRemaining(n);
  std::string s(static_cast<size_t>(n), '\0');
  ReadBuffer(s.data(), n);
  return s;
}

void TStream::WriteString(std::string_view s) {
  WriteI32(static_cast<int32_t>(s.size()));
  WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
}

void TStream::SeekRecordEnd(int64_t target, int64_t minPos) {
  // Only the target is checked, so a target at minPos or later is accepted even when it lies
  // before the current position.
  if (target < minPos) ThrowDamaged();
  SetPosition(target);
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // Because 0 means the whole source, this call cannot copy exactly zero bytes.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  if (count < 0) ThrowReadError();
  // A contiguous source is written in one call straight from its memory, after a check that the
  // bytes exist from its position onward.
  if (uint8_t* mem = source.Memory()) {
    int64_t pos = source.Position();
    if (count > source.Size() - pos) ThrowReadError();
    WriteBuffer(mem + pos, count);
    source.SetPosition(pos + count);
    return count;
  }
  // Any other source is copied in 64 KiB chunks. If the source ends early, ReadBuffer throws after
  // the earlier chunks are already written.
  constexpr int64_t kChunk = 1 << 16;
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kChunk]);
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min(left, kChunk);
    source.ReadBuffer(buf.get(), n);
    WriteBuffer(buf.get(), n);
    left -= n;
  }
  return count;
}

// ---------------------------------------------------------- TMemoryStream

TMemoryStream::TMemoryStream() {
  // Direct and writable, so the base fast paths serve reads and writes within the capacity from
  // the start.
  fDirect = true;
  fWritable = true;
}

TMemoryStream::TMemoryStream(std::string_view bytes) : TMemoryStream() {
  WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Rewinds so that the given bytes can be read right after construction.
  fPos = 0;
}

TMemoryStream::~TMemoryStream() { std::free(fMem); }

// Grows by half, to at least 256 bytes: at capacity 1000 a need of 1001 gives 1500, and from empty
// a need of 10 gives 256. When realloc fails, the old block stays valid.
void TMemoryStream::Grow(int64_t needed) {
  if (needed <= fCapacity) return;
  int64_t cap = std::max<int64_t>(needed, fCapacity + fCapacity / 2);
  cap = std::max<int64_t>(cap, 256);
  auto* p = static_cast<uint8_t*>(std::realloc(fMem, static_cast<size_t>(cap)));
  if (!p) throw std::bad_alloc();
  fMem = p;
  fCapacity = cap;
}

// Allocates exactly the requested capacity, with no growth factor, so that LoadFromStream
// allocates only once.
void TMemoryStream::Reserve(int64_t capacity) {
  if (capacity <= fCapacity) return;
  auto* p = static_cast<uint8_t*>(std::realloc(fMem, static_cast<size_t>(capacity)));
  if (!p) throw std::bad_alloc();
  fMem = p;
  fCapacity = capacity;
}

// If realloc fails while shrinking, the larger block is kept and nothing is thrown.
void TMemoryStream::ShrinkToFit() {
  if (fCapacity == fSize) return;
  if (fSize == 0) {
    std::free(fMem);
    fMem = nullptr;
    fCapacity = 0;
    return;
  }
  if (auto* p = static_cast<uint8_t*>(std::realloc(fMem, static_cast<size_t>(fSize)))) {
    fMem = p;
    fCapacity = fSize;
  }
}

// Frees the memory, whereas SetSize(0) keeps the capacity.
void TMemoryStream::Clear() {
  std::free(fMem);
  fMem = nullptr;
  fPos = fSize = fWinEnd = fCapacity = 0;
}

// The block must come from malloc or realloc, since Grow reallocates it and the destructor frees
// it, and capacity must not be below size.
void TMemoryStream::Adopt(uint8_t* block, int64_t size, int64_t capacity) {
  std::free(fMem);
  fMem = block;
  fSize = fWinEnd = size;
  fCapacity = capacity;
  fPos = 0;
}

// The caller owns the returned block, which is null for a stream that never allocated.
uint8_t* TMemoryStream::Release(int64_t* size, int64_t* capacity) {
  uint8_t* p = fMem;
  if (size) *size = fSize;
  if (capacity) *capacity = fCapacity;
  fMem = nullptr;
  fPos = fSize = fWinEnd = fCapacity = 0;
  return p;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || fPos >= fSize) return 0;
  int64_t n = std::min(count, fSize - fPos);
  std::memcpy(buffer, fMem + fPos, static_cast<size_t>(n));
  fPos += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end = fPos + count;
  Grow(end);
  // Writing past the end after a Seek zero-fills the gap: at size 10 and position 16, writing 4
  // bytes zeroes bytes 10 to 15 and leaves the size at 20.
  if (fPos > fSize) std::memset(fMem + fSize, 0, static_cast<size_t>(fPos - fSize));
  std::memcpy(fMem + fPos, buffer, static_cast<size_t>(count));
  fPos = end;
  if (end > fSize) fSize = fWinEnd = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t p = offset;
  if (origin == TSeekOrigin::Current) p += fPos;
  else if (origin == TSeekOrigin::End) p += fSize;
  // Positions past the size are allowed; only negative ones throw.
  if (p < 0) ThrowReadError();
  fPos = p;
  return p;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) throw EWriteError("Stream-Schreibfehler");
  // Growing zero-fills the new bytes; shrinking keeps the capacity and pulls the position back to
  // the new end.
  if (newSize > fSize) {
    Grow(newSize);
    std::memset(fMem + fSize, 0, static_cast<size_t>(newSize - fSize));
  }
  fSize = fWinEnd = newSize;
  if (fPos > fSize) fPos = fSize;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  // Reads from position 0 whatever the source's current position is; Reserve allocates the full
  // size before the copy.
  source.SetPosition(0);
  int64_t n = source.Size();
  Clear();
  Reserve(n);
  CopyFrom(source, n);
  // CopyFrom leaves the position at the end, so it is rewound here for reading.
  fPos = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, TFileMode::OpenRead);
  LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  // beside the target and renamed over it: the old file stays on failure
  SafeWriteFile(fileName, std::string_view(reinterpret_cast<const char*>(fMem), static_cast<size_t>(fSize)));
}

// ------------------------------------------------------ TMemoryViewStream

TMemoryViewStream::TMemoryViewStream(const void* data, int64_t size) {
  // const is cast away only to fit the shared fMem field; with fWritable false the fast write path
  // stays off, and Write throws.
  fMem = static_cast<uint8_t*>(const_cast<void*>(data));
  fSize = fCapacity = fWinEnd = size;
  fDirect = true;
  fWritable = false;
}

int64_t TMemoryViewStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || fPos >= fSize) return 0;
  int64_t n = std::min(count, fSize - fPos);
  std::memcpy(buffer, fMem + fPos, static_cast<size_t>(n));
  fPos += n;
  return n;
}

int64_t TMemoryViewStream::Write(const void*, int64_t) {
  throw EWriteError("Stream-Schreibfehler: Daten sind nur zum Lesen");
}

int64_t TMemoryViewStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t p = offset;
  if (origin == TSeekOrigin::Current) p += fPos;
  else if (origin == TSeekOrigin::End) p += fSize;
  if (p < 0) ThrowReadError();
  fPos = p;
  return p;
}

void TMemoryViewStream::SetSize(int64_t) {
  throw EWriteError("Stream-Schreibfehler: Daten sind nur zum Lesen");
}

// ------------------------------------------------------------ TFileStream

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fFileName(fileName) {
  // O_CLOEXEC keeps the descriptor from passing to child processes.
  int flags = O_CLOEXEC;
  switch (mode) {
    case TFileMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case TFileMode::OpenRead: flags |= O_RDONLY; break;
    case TFileMode::OpenReadWrite: flags |= O_RDWR; break;
  }
  // The mode 0644 only takes effect when Create makes a new file.
  fHandle = ::open(fileName.c_str(), flags, 0644);
  if (fHandle < 0) {
    if (mode == TFileMode::Create)
      throw EFOpenError("Datei " + fileName + " kann nicht erstellt werden. " + SysError());
    throw EFOpenError("Datei " + fileName + " kann nicht geöffnet werden. " + SysError());
  }
  struct stat st {};
  // Opening a directory read-only can succeed, so it is rejected here explicitly.
  if (::fstat(fHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fHandle);
    fHandle = -1;
    throw EFOpenError("Datei " + fileName + " kann nicht geöffnet werden. Ist ein Verzeichnis");
  }
}

TFileStream::~TFileStream() {
  if (fHandle >= 0) ::close(fHandle);
}

// Retries only on EINTR; a short read is returned as it is, and 0 means end of file.
int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  for (;;) {
    ssize_t n = ::read(fHandle, buffer, static_cast<size_t>(count));
    if (n >= 0) return n;
    if (errno != EINTR) throw EReadError("Stream-Lesefehler: " + SysError());
  }
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  for (;;) {
    ssize_t n = ::write(fHandle, buffer, static_cast<size_t>(count));
    // A write that returns 0 throws with its own message rather than being retried.
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    throw EWriteError("Stream-Schreibfehler: " + (n < 0 ? SysError() : std::string("0 Bytes")));
  }
}

// This stream is not direct, so the base Position, SetPosition and Remaining all go through this
// lseek.
int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::Beginning ? SEEK_SET
               : origin == TSeekOrigin::Current ? SEEK_CUR
                                                : SEEK_END;
  off_t r = ::lseek(fHandle, offset, whence);
  if (r < 0) throw EReadError("Stream-Lesefehler: " + SysError());
  return r;
}

// Uses fstat instead of the base class's seek round trip, so the position stays unchanged.
int64_t TFileStream::Size() {
  struct stat st {};
  if (::fstat(fHandle, &st) != 0) throw EReadError("Stream-Lesefehler: " + SysError());
  return st.st_size;
}

void TFileStream::SetSize(int64_t newSize) {
  if (::ftruncate(fHandle, newSize) != 0)
    throw EWriteError("Stream-Schreibfehler: " + SysError());
  // ftruncate does not move the offset, so an offset beyond the new end is pulled back here.
  if (Position() > newSize) Seek(newSize, TSeekOrigin::Beginning);
}

void TFileStream::Flush() {
  // EINVAL is ignored because fsync reports it for descriptors that cannot be synced.
  if (::fsync(fHandle) != 0 && errno != EINVAL)
    throw EWriteError("Stream-Schreibfehler: " + SysError());
}

// ------------------------------------------------------- TFileStreamDelete

namespace {
// The window size; a read outside the window that needs at least this many more bytes bypasses the
// window.
constexpr int64_t kWindow = 1 << 20;
}

TFileStreamDelete::TFileStreamDelete(const std::string& fileName) : fFileName(fileName) {
  fHandle = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fHandle < 0)
    throw EFOpenError("Datei " + fileName + " kann nicht geöffnet werden. " + SysError());
  struct stat st {};
  if (::fstat(fHandle, &st) != 0) {
    // errno is saved across close, so the message reports the fstat failure.
    int e = errno;
    ::close(fHandle);
    fHandle = -1;
    errno = e;
    throw EFOpenError("Datei " + fileName + " kann nicht geöffnet werden. " + SysError());
  }
  // The size is taken once here, so later growth of the file goes unseen.
  fSize = st.st_size;
  fWindow.reset(new uint8_t[kWindow]);
  fMem = fWindow.get();
  fWinStart = fWinEnd = 0;
  fDirect = true;
  // fWindowed makes Memory() return null, and the empty window at 0 sends the first read to Read,
  // which fills it.
  fWindowed = true;
  fWritable = false;
}

TFileStreamDelete::~TFileStreamDelete() {
  if (fHandle >= 0) ::close(fHandle);
  ::unlink(fFileName.c_str());
  ReleaseTempFile(fFileName);
}

// Loads up to kWindow bytes from pos and stops early at end of file, so fWinEnd may fall short of
// pos + kWindow, and it equals pos when nothing is read.
void TFileStreamDelete::Fill(int64_t pos) {
  fWinStart = fWinEnd = pos;
  int64_t want = std::min(kWindow, fSize - pos);
  int64_t got = 0;
  while (got < want) {
    ssize_t n = ::pread(fHandle, fWindow.get() + got, static_cast<size_t>(want - got), pos + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Stream-Lesefehler: " + SysError());
    if (n == 0) break;
    got += n;
  }
  fWinEnd = pos + got;
}

// Serves bytes from the window and refills it when fPos leaves it. With the window at [0, 1 MiB),
// a 100-byte read at 1 MiB - 40 takes 40 bytes from the window, refills at 1 MiB and then takes 60
// more.
int64_t TFileStreamDelete::Read(void* buffer, int64_t count) {
  if (count <= 0 || fPos >= fSize) return 0;
  int64_t n = std::min(count, fSize - fPos);
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < n) {
    if (fPos < fWinStart || fPos >= fWinEnd) {
      if (n - done >= kWindow) {  // large reads go straight to the caller
        // The window is left unchanged, so a later small read outside it refills the window.
        ssize_t r = ::pread(fHandle, out + done, static_cast<size_t>(n - done), fPos);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw EReadError("Stream-Lesefehler: " + SysError());
        if (r == 0) break;
        done += r;
        fPos += r;
        continue;
      }
      Fill(fPos);
      // Nothing could be read at fPos, for example because the file became shorter after opening;
      // the partial count is returned, and ReadBufferSlow then throws.
      if (fWinEnd <= fPos) break;
    }
    int64_t take = std::min(n - done, fWinEnd - fPos);
    // fMem points at the window, so the offset is counted from fWinStart.
    std::memcpy(out + done, fMem + (fPos - fWinStart), static_cast<size_t>(take));
    done += take;
    fPos += take;
  }
  return done;
}

int64_t TFileStreamDelete::Write(const void*, int64_t) {
  throw EWriteError("Stream-Schreibfehler: Datei " + fFileName + " ist nur zum Lesen geöffnet");
}

int64_t TFileStreamDelete::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t p = offset;
  if (origin == TSeekOrigin::Current) p += fPos;
  else if (origin == TSeekOrigin::End) p += fSize;
  if (p < 0) ThrowReadError();
  // Only fPos moves; the next read either finds fPos inside the current window or refills it.
  fPos = p;
  return p;
}

void TFileStreamDelete::SetSize(int64_t) {
  throw EWriteError("Stream-Schreibfehler: Datei " + fFileName + " ist nur zum Lesen geöffnet");
}

}  // namespace kesp
