#include "printjob/zstream.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/tempfile.h"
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

// zlib, the reference: inflates n bytes at src into a malloc block; false
// when the data are not one complete zlib stream.
// Beyond limit (below kMaxPlainBody) inflated bytes, limitText is thrown.
bool ZlibInflateToBlock(const uint8_t* src, int64_t n, MallocBlock& out, int64_t& outSize, int64_t limit,
                        const char* limitText) {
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

// zlib, the reference: inflates n bytes at src into out (empty, position 0);
// throws EZlibError when the stream breaks off, is damaged or too large.
void ZlibInflateToFile(const uint8_t* src, int64_t n, TFileStream& out) {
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

// --- The fast inflaters for reading. They take only what zlib itself writes
// (32 KB window, no preset dictionary) and verify the check value (adler32)
// themselves. Whatever they do not finish cleanly (damage, a break-off,
// output beyond the limit) is inflated again by zlib, so that every outcome
// on damaged data -- plain body, error text -- is exactly zlib's.

bool FastInflaterTakes(const uint8_t* src, int64_t n) {
  return n >= 2 && src[0] == 0x78 && LooksLikeZlib(src, n);
}

struct IsalState {
  inflate_state st;
  explicit IsalState(const uint8_t* src) {
    isal_inflate_init(&st);
    st.crc_flag = ISAL_ZLIB;
    st.next_in = const_cast<uint8_t*>(src);
    st.avail_in = 0;
  }
};

// ISA-L (streams): continues a block already holding outSize bytes, growing
// it as needed. False on any fault or when the plain body would be too large.
bool IsalInflateToBlock(const uint8_t* src, int64_t n, MallocBlock& out, int64_t& outSize, int64_t limit) {
  auto s = std::make_unique<IsalState>(src);
  int64_t inLeft = n;
  outSize = 0;
  for (;;) {
    if (s->st.avail_in == 0 && inLeft > 0) {
      const auto take = static_cast<uint32_t>(std::min<int64_t>(inLeft, UINT32_MAX / 2));
      s->st.avail_in = take;
      inLeft -= take;
    }
    if (outSize == out.cap) {
      if (out.cap >= limit) return false;
      out.Grow(std::min<int64_t>(out.cap * 2, limit));
    }
    const auto room = static_cast<uint32_t>(std::min<int64_t>(out.cap - outSize, UINT32_MAX / 2));
    s->st.next_out = out.p + outSize;
    s->st.avail_out = room;
    const uint32_t inBefore = s->st.avail_in;
    const int rc = isal_inflate(&s->st);
    outSize += room - s->st.avail_out;
    if (rc != ISAL_DECOMP_OK) return false;
    if (s->st.avail_in == inBefore && s->st.avail_out == room && s->st.block_state != ISAL_BLOCK_FINISH)
      return false;  // no progress
    if (s->st.block_state == ISAL_BLOCK_FINISH) return true;
    if (s->st.avail_in == 0 && inLeft == 0 && s->st.avail_out != 0) return false;  // broken off
  }
}

// A body in memory: libdeflate (the fastest here) into this thread's scratch
// block sized by a generous guess. A body that fills at least half of it
// takes the block over; a smaller one is copied into a block of the exact
// size (blocks cut down in place left holes between the job's allocations
// that made the process grow). When the guess is too small ISA-L goes on
// streaming into a growing block instead of guessing again. False when not
// done cleanly.
bool FastInflateToBlock(const uint8_t* src, int64_t n, MallocBlock& out, int64_t& outSize, int64_t limit) {
  static thread_local std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  static thread_local MallocBlock scratch;
  if (!d) throw std::bad_alloc();
  const int64_t guess = std::min<int64_t>(std::max<int64_t>(n * 16, 256 * 1024), limit);
  if (scratch.cap < guess || scratch.cap > guess + guess / 4) {
    // sized for this body, so that the body can mostly take the block over
    std::free(scratch.p);
    scratch.p = nullptr;
    scratch.cap = 0;
    scratch.Grow(guess);
  }
  // never more room than the limit allows (the scratch block may be larger)
  const int64_t room = std::min<int64_t>(scratch.cap, limit);
  size_t got = 0;
  const libdeflate_result rc = libdeflate_zlib_decompress(d.get(), src, static_cast<size_t>(n), scratch.p,
                                                          static_cast<size_t>(room), &got);
  if (rc == LIBDEFLATE_SUCCESS) {
    outSize = static_cast<int64_t>(got);
    if (outSize * 2 >= scratch.cap) {
      std::free(out.p);
      out.p = scratch.p;
      out.cap = scratch.cap;
      scratch.p = nullptr;
      scratch.cap = 0;
      return true;
    }
    out.Grow(std::max<int64_t>(outSize, 1));
    std::memcpy(out.p, scratch.p, got);
    return true;
  }
  if (rc != LIBDEFLATE_INSUFFICIENT_SPACE || room >= limit) return false;
  out.Grow(std::min<int64_t>(room * 2, limit));
  return IsalInflateToBlock(src, n, out, outSize, limit);
}

// A large body streamed into out (empty, position 0) by ISA-L; false when not
// done cleanly (out then holds a part).
bool FastInflateToFile(const uint8_t* src, int64_t n, TFileStream& out) {
  auto s = std::make_unique<IsalState>(src);
  constexpr int64_t kChunk = 256 * 1024;
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kChunk]);
  int64_t inLeft = n, total = 0;
  for (;;) {
    if (s->st.avail_in == 0 && inLeft > 0) {
      const auto take = static_cast<uint32_t>(std::min<int64_t>(inLeft, UINT32_MAX / 2));
      s->st.avail_in = take;
      inLeft -= take;
    }
    TLoadWork::PollCancel(256);  // a large body: a stop request ends it between pieces
    s->st.next_out = buf.get();
    s->st.avail_out = kChunk;
    const uint32_t inBefore = s->st.avail_in;
    const int rc = isal_inflate(&s->st);
    const int64_t got = kChunk - s->st.avail_out;
    total += got;
    if (rc != ISAL_DECOMP_OK || total > kMaxPlainBody) return false;
    if (got == 0 && s->st.avail_in == inBefore && s->st.block_state != ISAL_BLOCK_FINISH) return false;
    out.WriteBuffer(buf.get(), got);
    if (s->st.block_state == ISAL_BLOCK_FINISH) {
      TLoadWork::TakeInflated(total);  // counted once it is certain zlib need not go again
      return true;
    }
    if (s->st.avail_in == 0 && inLeft == 0 && s->st.avail_out != 0) return false;  // broken off
  }
}

// A stream beyond limit bytes (below kMaxPlainBody) raises limitText; the
// fast inflaters give up at the limit and zlib says so.
bool InflateToBlock(const uint8_t* src, int64_t n, MallocBlock& out, int64_t& outSize, TInflater inflater,
                    int64_t limit, const char* limitText) {
  limit = std::min(limit, kMaxPlainBody);
  if (inflater == TInflater::Fast && FastInflaterTakes(src, n) && FastInflateToBlock(src, n, out, outSize, limit)) {
    TLoadWork::TakeInflated(outSize);
    return true;
  }
  return ZlibInflateToBlock(src, n, out, outSize, limit, limitText);
}

std::unique_ptr<TStream> InflateToTempFile(const uint8_t* src, int64_t n, TInflater inflater) {
  // No busy cursor here: the loader inflates on worker threads, and the
  // callers on the user-interface thread show their own.
  std::string name = MakeTempFile(".kesptmp");
  try {
    {
      // MakeTempFile made it empty: opened without truncating, so that closing
      // it does not start writing it to the disk (ext4 does after a truncation).
      TFileStream out(name, TFileMode::OpenReadWrite);
      bool done = inflater == TInflater::Fast && FastInflaterTakes(src, n) && FastInflateToFile(src, n, out);
      if (!done) {
        if (out.Size() > 0) {
          out.SetSize(0);
          out.SetPosition(0);
        }
        ZlibInflateToFile(src, n, out);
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

std::unique_ptr<TStream> DecompressStreamInPlace(TStream& s, TInflater inflater) {
  return DecompressStreamInPlace(s, kMaxPlainBody, nullptr, inflater);
}

std::unique_ptr<TStream> DecompressStreamInPlace(TStream& s, int64_t limit, const char* limitText,
                                                 TInflater inflater) {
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

  if (size > kInflateToFileAbove && limit >= kMaxPlainBody) return InflateToTempFile(src, size, inflater);

  MallocBlock block;
  int64_t outSize = 0;
  if (!InflateToBlock(src, size, block, outSize, inflater, limit, limitText)) return nullptr;  // read as a plain body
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
