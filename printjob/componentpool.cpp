#include "printjob/componentpool.h"

#include "printjob/sanitizer.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace kesp {

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kMaxPooled = 256;  // larger objects come from operator new
constexpr std::size_t kChunk = 256 * 1024;

// Every chunk ever made, for the life of the program (blocks move between
// threads' free lists, so chunks are never given back).
std::mutex gChunkMutex;
std::vector<void*>* gChunks = new std::vector<void*>;

char* NewChunk() {
  char* chunk = static_cast<char*>(std::malloc(kChunk));
  if (!chunk) throw std::bad_alloc();
  std::lock_guard<std::mutex> lock(gChunkMutex);
  gChunks->push_back(chunk);
  return chunk;
}

// Each thread cuts and reuses blocks without locking; a block released on
// another thread than its own joins that thread's free list.
struct ThreadPool {
  long long inUse = 0;
  void* free[kMaxPooled / kGrain + 1] = {};
  char* cur = nullptr;
  char* end = nullptr;
};

thread_local ThreadPool tPool;

}  // namespace

void* ComponentAlloc(std::size_t n) {
  if (KESP_ASAN || n > kMaxPooled) {
    if (n <= kMaxPooled) tPool.inUse += static_cast<long long>((n + kGrain - 1) / kGrain * kGrain);
    return ::operator new(n);
  }
  std::size_t cls = (n + kGrain - 1) / kGrain;
  ThreadPool& pool = tPool;
  pool.inUse += static_cast<long long>(cls * kGrain);
  if (void* p = pool.free[cls]) {
    void* next = *static_cast<void**>(p);
    pool.free[cls] = next;
    // The released blocks lie anywhere: the next one is fetched now, while
    // this one is filled, and not when it is needed.
    if (next) __builtin_prefetch(next, 1);
    return p;
  }
  std::size_t bytes = cls * kGrain;
  if (static_cast<std::size_t>(pool.end - pool.cur) < bytes) {
    pool.cur = NewChunk();
    pool.end = pool.cur + kChunk;
  }
  void* p = pool.cur;
  pool.cur += bytes;
  return p;
}

void ComponentFree(void* p, std::size_t n) noexcept {
  if (!p) return;
  if (KESP_ASAN || n > kMaxPooled) {
    if (n <= kMaxPooled) tPool.inUse -= static_cast<long long>((n + kGrain - 1) / kGrain * kGrain);
    ::operator delete(p);
    return;
  }
  std::size_t cls = (n + kGrain - 1) / kGrain;
  ThreadPool& pool = tPool;
  pool.inUse -= static_cast<long long>(cls * kGrain);
  *static_cast<void**>(p) = pool.free[cls];
  pool.free[cls] = p;
}

long long ComponentBytesInUse() { return tPool.inUse; }

long long ComponentBytesReserved() {
  std::lock_guard<std::mutex> lock(gChunkMutex);
  return static_cast<long long>(gChunks->size() * kChunk);
}

}  // namespace kesp
