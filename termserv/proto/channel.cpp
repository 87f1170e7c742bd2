/*
 * Header transfer over a channel: encodes or decodes the fixed-size header and passes its bytes
 * through Write or ReadExact.
 */
#include "termserv/proto/channel.h"

namespace kesp::ts {

bool WriteHeader(TVirtualChannel& ch, const TTSInfoRecord& h) {
  const THeaderBytes b = EncodeHeader(h);
  return ch.Write(b.data(), kHeaderSize) == kHeaderSize;
}

int64_t ReadExact(TVirtualChannel& ch, void* buffer, int64_t count, int timeoutMs) {
  return ReadExact(ch, buffer, count, timeoutMs, [](int64_t) {});
}

bool ReadHeader(TVirtualChannel& ch, TTSInfoRecord& h, int timeoutMs) {
  THeaderBytes b{};
  // On a short read h stays unchanged.
  if (ReadExact(ch, b.data(), kHeaderSize, timeoutMs) != kHeaderSize) return false;
  h = DecodeHeader(b.data());
  return true;
}

}  // namespace kesp::ts
