#include "printjob/zstream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "common/tempfile.h"
#include "common/userio.h"
#include "common/worklimits.h"

namespace kesp {

namespace {

// Offsets inside a body are i32: a larger plain body cannot be valid.
constexpr int64_t kMaxPlainBody = INT32_MAX;

std::string ZMessage(const z_stream& z, int rc) {
  std::string s = "zlib-Fehler " + std::to_string(rc);
  if (z.msg) s += std::string(": ") + z.msg;
  return s;
}

void CallProgress(const TProgressFunc& progress, double v) {
  if (!progress) return;
  try {
    progress(v);
  } catch (...) {
  }
}

struct Inflater {
  z_stream z{};
  bool open = false;
  Inflater() {
    int rc = inflateInit(&z);
    if (rc != Z_OK) throw EZlibError(ZMessage(z, rc));
    open = true;
  }
  ~Inflater() {
    if (open) inflateEnd(&z);
  }
};

struct MallocBlock {
  uint8_t* p = nullptr;
  int64_t cap = 0;
  ~MallocBlock() { std::free(p); }
  void Grow(int64_t want) {
    auto* q = static_cast<uint8_t*>(std::realloc(p, static_cast<size_t>(want)));
    if (!q) throw std::bad_alloc();
    p = q;
    cap = want;
  }
};

// Inflates n bytes at src into a malloc block; false when the data are not
// one complete zlib stream.
// Beyond limit (below kMaxPlainBody) inflated bytes, limitText is thrown.
bool InflateToBlock(const uint8_t* src, int64_t n, MallocBlock& out, int64_t& outSize,
                    int64_t limit, const char* limitText) {
  Inflater inf;
  limit = std::min(limit, kMaxPlainBody);
  int64_t guess = std::clamp<int64_t>(n * 4, 4096, limit);
  out.Grow(guess);
  outSize = 0;
  inf.z.next_in = const_cast<Bytef*>(src);
  int64_t inLeft = n;
  for (;;) {
    if (inf.z.avail_in == 0 && inLeft > 0) {
      uInt take = static_cast<uInt>(std::min<int64_t>(inLeft, UINT_MAX / 2));
      inf.z.avail_in = take;
      inLeft -= take;
    }
    if (outSize == out.cap) {
      if (out.cap >= limit) {
        if (limit < kMaxPlainBody) throw EZlibError(limitText);
        return false;
      }
      out.Grow(std::min<int64_t>(out.cap * 2, limit));
    }
    uInt room = static_cast<uInt>(std::min<int64_t>(out.cap - outSize, UINT_MAX / 2));
    inf.z.next_out = out.p + outSize;
    inf.z.avail_out = room;
    int rc = inflate(&inf.z, Z_NO_FLUSH);
    outSize += room - inf.z.avail_out;
    TLoadWork::TakeInflated(room - inf.z.avail_out);
    if (rc == Z_STREAM_END) return true;
    if (rc == Z_BUF_ERROR) {
      if (inf.z.avail_in == 0 && inLeft == 0) return false;  // broken off
      continue;  // needs more output room
    }
    if (rc != Z_OK) return false;
  }
}

std::unique_ptr<TStream> InflateToTempFile(const uint8_t* src, int64_t n) {
  BusyCursor busy;
  std::string name = MakeTempFile(".kesptmp");
  try {
    {
      // MakeTempFile made it empty: opened without truncating, so that closing
      // it does not start writing it to the disk (ext4 does after a truncation).
      TFileStream out(name, TFileMode::OpenReadWrite);
      Inflater inf;
      constexpr int64_t kChunk = 256 * 1024;
      std::unique_ptr<uint8_t[]> buf(new uint8_t[kChunk]);
      inf.z.next_in = const_cast<Bytef*>(src);
      int64_t inLeft = n, total = 0;
      for (;;) {
        if (inf.z.avail_in == 0 && inLeft > 0) {
          uInt take = static_cast<uInt>(std::min<int64_t>(inLeft, UINT_MAX / 2));
          inf.z.avail_in = take;
          inLeft -= take;
        }
        inf.z.next_out = buf.get();
        inf.z.avail_out = kChunk;
        int rc = inflate(&inf.z, Z_NO_FLUSH);
        int64_t got = kChunk - inf.z.avail_out;
        total += got;
        TLoadWork::TakeInflated(got);
        if (total > kMaxPlainBody) throw EZlibError("zlib-Fehler: entpackte Daten zu groß");
        out.WriteBuffer(buf.get(), got);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && inf.z.avail_in == 0 && inLeft == 0)
          throw EZlibError("zlib-Fehler: Daten unvollständig");
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw EZlibError(ZMessage(inf.z, rc));
      }
    }
    return std::make_unique<TFileStreamDelete>(name);
  } catch (...) {
    std::remove(name.c_str());
    throw;
  }
}

}  // namespace

bool LooksLikeZlib(const uint8_t* p, int64_t n) {
  if (n < 2) return false;
  unsigned cmf = p[0], flg = p[1];
  if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7) return false;
  if ((cmf * 256 + flg) % 31 != 0) return false;
  return (flg & 0x20) == 0;  // no preset dictionary
}

void CompressStreamInPlace(TStream& s, const TProgressFunc& progress) {
  // Work on one block of memory: the stream's own or a scratch copy.
  std::unique_ptr<TMemoryStream> scratch;
  s.SetPosition(0);
  int64_t size = s.Size();
  const uint8_t* src = s.Memory();
  if (!src) {
    scratch = std::make_unique<TMemoryStream>();
    scratch->CopyFrom(s, size == 0 ? 0 : size);
    src = scratch->Memory();
  }
  z_stream z{};
  int rc = deflateInit(&z, Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) throw EZlibError(ZMessage(z, rc));
  MallocBlock out;
  try {
    out.Grow(static_cast<int64_t>(deflateBound(&z, static_cast<uLong>(size))) + 16);
    z.next_out = out.p;
    z.avail_out = static_cast<uInt>(out.cap);
    constexpr int64_t kChunk = 1 << 20;
    int64_t done = 0;
    do {
      int64_t take = std::min(kChunk, size - done);
      z.next_in = const_cast<Bytef*>(src + done);
      z.avail_in = static_cast<uInt>(take);
      done += take;
      int flush = done >= size ? Z_FINISH : Z_NO_FLUSH;
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) throw EZlibError(ZMessage(z, rc));
      if (size > 0) CallProgress(progress, static_cast<double>(done) / static_cast<double>(size));
    } while (done < size);
    if (rc != Z_STREAM_END) throw EZlibError(ZMessage(z, rc));
  } catch (...) {
    deflateEnd(&z);
    throw;
  }
  int64_t outSize = static_cast<int64_t>(z.total_out);
  deflateEnd(&z);
  CallProgress(progress, 0);
  if (auto* mem = dynamic_cast<TMemoryStream*>(&s)) {
    mem->Adopt(out.p, outSize, out.cap);
    out.p = nullptr;
    mem->SetPosition(outSize);
    return;
  }
  s.SetSize(outSize);
  s.SetPosition(0);
  s.WriteBuffer(out.p, outSize);
}

std::string ZCompress(std::string_view plain) {
  uLongf bound = compressBound(static_cast<uLong>(plain.size()));
  std::string out(bound, '\0');
  int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &bound,
                     reinterpret_cast<const Bytef*>(plain.data()),
                     static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) throw EZlibError("zlib-Fehler " + std::to_string(rc));
  out.resize(bound);
  return out;
}

std::unique_ptr<TStream> DecompressStreamInPlace(TStream& s) {
  return DecompressStreamInPlace(s, kMaxPlainBody, nullptr);
}

std::unique_ptr<TStream> DecompressStreamInPlace(TStream& s, int64_t limit, const char* limitText) {
  int64_t size = s.Size();
  std::unique_ptr<TMemoryStream> scratch;
  const uint8_t* src = s.Memory();
  if (!src && size > 0) {
    scratch = std::make_unique<TMemoryStream>();
    scratch->CopyFrom(s, 0);
    src = scratch->Memory();
  }
  s.SetPosition(0);
  if (!LooksLikeZlib(src, size)) return nullptr;  // a plain body

  if (size > kInflateToFileAbove && limit >= kMaxPlainBody) return InflateToTempFile(src, size);

  MallocBlock block;
  int64_t outSize = 0;
  if (!InflateToBlock(src, size, block, outSize, limit, limitText)) return nullptr;  // read as a plain body
  if (auto* mem = dynamic_cast<TMemoryStream*>(&s)) {
    mem->Adopt(block.p, outSize, block.cap);
    block.p = nullptr;
    return nullptr;
  }
  auto result = std::make_unique<TMemoryStream>();
  result->Adopt(block.p, outSize, block.cap);
  block.p = nullptr;
  return result;
}

}  // namespace kesp
