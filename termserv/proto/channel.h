#pragma once
// One open virtual channel to the other end (the workstation add-on, or the
// program when seen from the workstation). Transports: a local socket
// (development and tests), xrdp's channel library (program side in an xrdp
// session) and the FreeRDP add-in (workstation side).
#include <cstdint>
#include <memory>
#include <string>

#include "termserv/proto/tsheader.h"

namespace kesp::ts {

class TVirtualChannel {
 public:
  virtual ~TVirtualChannel() = default;
  // Writes all count bytes; returns how many were written (fewer on failure).
  virtual int64_t Write(const void* data, int64_t count) = 0;
  // Waits up to timeoutMs for data and reads up to max bytes; returns the
  // number read, 0 when nothing came in time or the channel is closed.
  virtual int64_t Read(void* buffer, int64_t max, int timeoutMs) = 0;
  // Closes the channel. May be called from another thread while a Read
  // waits (which then returns 0); later calls do nothing.
  virtual void Close() = 0;
  // True once the channel is closed (by Close or by the other end).
  virtual bool Closed() const = 0;
};

// Writes a header; true when all 344 bytes went out.
bool WriteHeader(TVirtualChannel& ch, const TTSInfoRecord& h);

// Reads exactly count bytes, each wait bounded by timeoutMs. Never reads
// beyond count. Returns the number of bytes that arrived (count on success).
// progress (optional) is called after every read with the bytes so far.
template <typename F>
int64_t ReadExact(TVirtualChannel& ch, void* buffer, int64_t count, int timeoutMs, F&& afterRead) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t got = 0;
  while (got < count) {
    const int64_t want = count - got < kReadPiece ? count - got : kReadPiece;
    const int64_t n = ch.Read(p + got, want, timeoutMs);
    if (n <= 0) break;
    got += n;
    afterRead(got);
  }
  return got;
}
int64_t ReadExact(TVirtualChannel& ch, void* buffer, int64_t count, int timeoutMs);

// Reads one header; false when fewer than 344 bytes arrived.
bool ReadHeader(TVirtualChannel& ch, TTSInfoRecord& h, int timeoutMs);

}  // namespace kesp::ts
