/*
 * Serves small blocks, rounded up to 8-byte classes, from malloc'd chunks that start at 16 KB and
 * double up to 1 MB. Freed small blocks are linked into per-class lists through their first bytes.
 * Blocks over 2048 bytes, or all blocks when KESP_ASAN is set, go straight to malloc and free.
 * Clear rewinds to the first chunk once no block is live.
 */
#include "printjob/membase.h"

#include "printjob/sanitizer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kesp {

TMemBase::~TMemBase() {
  for (auto& c : fChunks) std::free(c.mem);
}

char* TMemBase::NewChunk(size_t minBytes) {
  // Reuse a chunk kept by Clear, else make a new one (growing up to 1 MB).
  while (fChunkIndex + 1 < fChunks.size()) {
    ++fChunkIndex;
    if (fChunks[fChunkIndex].size >= minBytes) {
      fCur = fChunks[fChunkIndex].mem;
      fEnd = fCur + fChunks[fChunkIndex].size;
      return fCur;
    }
  }
  size_t size = fChunks.empty() ? 16 * 1024 : std::min<size_t>(fChunks.back().size * 2, 1 << 20);
  if (size < minBytes) size = minBytes;
  char* mem = static_cast<char*>(std::malloc(size));
  if (!mem) throw std::bad_alloc();
  fChunks.push_back({mem, size});
  fChunkIndex = fChunks.size() - 1;
  fReserved += size;
  fCur = mem;
  fEnd = mem + size;
  return fCur;
}

char* TMemBase::Alloc(size_t n, bool zeroFill) {
  if (n == 0) n = 1;
  char* p;
  if (KESP_ASAN || n > kMaxSmall) {
    p = static_cast<char*>(zeroFill ? std::calloc(1, n) : std::malloc(n));
    if (!p) throw std::bad_alloc();
    ++fLive;
    return p;
  }
  size_t cls = ClassOf(n);
  if (void* f = fFree[cls]) {
    // A freed block's first pointer-size bytes hold the next free block of its class; the 8-byte
    // grain leaves room for that pointer even in a 1-byte block.
    std::memcpy(&fFree[cls], f, sizeof(void*));
    p = static_cast<char*>(f);
  } else {
    size_t bytes = cls * kGrain;
    // Whatever is left in the current chunk is abandoned when it is too small for the block.
    if (static_cast<size_t>(fEnd - fCur) < bytes) NewChunk(bytes);
    p = fCur;
    fCur += bytes;
  }
  ++fLive;
  if (zeroFill) std::memset(p, 0, n);
  return p;
}

void TMemBase::Free(void* p, size_t n) {
  if (!p) return;
  if (n == 0) n = 1;
  --fLive;
  if (KESP_ASAN || n > kMaxSmall) {
    std::free(p);
    return;
  }
  size_t cls = ClassOf(n);
  std::memcpy(p, &fFree[cls], sizeof(void*));
  fFree[cls] = p;
}

char* TMemBase::NewString(std::string_view s) {
  char* p = Alloc(s.size() + 1);
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

void TMemBase::Clear() {
  if (fLive != 0 || fChunks.empty()) return;
  std::fill(fFree.begin(), fFree.end(), nullptr);
  fChunkIndex = 0;
  fCur = fChunks[0].mem;
  fEnd = fCur + fChunks[0].size;
}

}  // namespace kesp
