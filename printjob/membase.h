#pragma once
// Allocator for page texts and document names: small blocks cut from large
// chunks, released blocks kept in free lists by size for reuse.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kesp {

class TMemBase {
 public:
  TMemBase() = default;
  ~TMemBase();
  TMemBase(const TMemBase&) = delete;
  TMemBase& operator=(const TMemBase&) = delete;

  // A block of n bytes (n 0 gives a valid 1-byte block), optionally zero-filled.
  char* Alloc(size_t n, bool zeroFill = false);
  // Returns a block; n must be the size it was allocated with.
  void Free(void* p, size_t n);
  // A zero-terminated copy of s (s.size() + 1 bytes).
  char* NewString(std::string_view s);
  void FreeString(char* p, size_t len) { if (p) Free(p, len + 1); }

  // Blocks still in use stay valid. When none is in use any more, the chunks
  // are kept for reuse and everything is handed out afresh.
  void Clear();

  size_t LiveBlocks() const { return fLive; }
  size_t ReservedBytes() const { return fReserved; }

 private:
  static constexpr size_t kGrain = 8;
  static constexpr size_t kMaxSmall = 2048;  // larger blocks come from malloc
  static size_t ClassOf(size_t n) { return (n + kGrain - 1) / kGrain; }
  char* NewChunk(size_t minBytes);

  struct Chunk {
    char* mem;
    size_t size;
  };
  std::vector<Chunk> fChunks;
  size_t fChunkIndex = 0;  // chunk being cut
  char* fCur = nullptr;
  char* fEnd = nullptr;
  std::vector<void*> fFree = std::vector<void*>(kMaxSmall / kGrain + 1, nullptr);
  size_t fLive = 0;
  size_t fReserved = 0;
};

}  // namespace kesp
