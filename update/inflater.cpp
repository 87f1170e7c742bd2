/*
 * Inflates a zlib stream into 64 KiB output steps, passing each produced piece to the callback and
 * counting the running total against the limit. InflateAll collects the output of a whole buffer
 * and also requires that the stream reached its proper end.
 */
#include "update/inflater.h"

#include "common/errors.h"

namespace kesp {

TInflater::TInflater(std::function<void(const char*, long long)> out, long long limit)
    : fOut(std::move(out)), fLimit(limit) {
  if (inflateInit(&fZ) != Z_OK) throw EZlibError("zlib kann nicht initialisiert werden");
}

TInflater::~TInflater() { inflateEnd(&fZ); }

void TInflater::Feed(const char* data, long long size) {
  char buf[65536];
  while (size > 0 && !fEnded) {
    // avail_in is a uInt, so larger inputs go in slices of at most 1 GiB.
    const uInt in = static_cast<uInt>(std::min<long long>(size, 1 << 30));
    fZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    fZ.avail_in = in;
    do {
      fZ.next_out = reinterpret_cast<Bytef*>(buf);
      fZ.avail_out = sizeof buf;
      const int rc = inflate(&fZ, Z_NO_FLUSH);
      // Z_BUF_ERROR only means no progress was possible with the current buffers, so it is not
      // treated as damage.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        throw EZlibError(std::string("Entpacken fehlgeschlagen: ") + (fZ.msg ? fZ.msg : "zlib"));
      const long long produced = static_cast<long long>(sizeof buf - fZ.avail_out);
      fTotal += produced;
      // The limit is checked before output is passed on. With limit 100, a step that brings the
      // total to 120 throws, and those bytes never reach the callback.
      if (fTotal > fLimit) throw EZlibError("Entpackte Daten größer als erwartet");
      if (produced > 0) fOut(buf, produced);
      if (rc == Z_STREAM_END) {
        fEnded = true;
        break;
      }
      if (rc == Z_BUF_ERROR && fZ.avail_in == 0) break;
    } while (fZ.avail_out == 0 || fZ.avail_in > 0);
    const long long used = in - fZ.avail_in;
    data += used;
    size -= used;
    // Stops when nothing was consumed, to avoid looping forever. Bytes after the stream's end are
    // ignored, because fEnded ends the outer loop.
    if (used == 0 && !fEnded) break;
  }
}

std::string InflateAll(const char* data, long long size, long long limit) {
  std::string out;
  TInflater z([&](const char* d, long long n) { out.append(d, size_t(n)); }, limit);
  z.Feed(data, size);
  // A truncated stream fails here even though it stayed within the limit.
  if (!z.Finished()) throw EZlibError("Entpacken fehlgeschlagen: Datenstrom unvollständig");
  return out;
}

}  // namespace kesp
