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

// Released blocks of one size, most recent last. A job's components are
// released together and made again together (a job cleared and loaded
// anew): they are handed out from an array rather than a list linked
// through the blocks, so the blocks needed next can be fetched from memory
// ahead instead of one after the other.
struct FreeStack {
  void** items = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;

  // False when no room could be had (the block goes to the linked list).
  bool Push(void* p) noexcept {
    if (size == capacity) {
      const std::size_t grown = capacity ? capacity * 2 : 1024;
      void* more = std::realloc(items, grown * sizeof(void*));
      if (!more) return false;
      items = static_cast<void**>(more);
      capacity = grown;
    }
    items[size++] = p;
    return true;
  }
  // Gives room back as the blocks are taken again (a released job's
  // stack is large), so that it is not kept beside the new job.
  void Shrink() noexcept {
    const std::size_t less = capacity / 2;
    if (void* p = std::realloc(items, less * sizeof(void*))) {
      items = static_cast<void**>(p);
      capacity = less;
    }
  }
};

constexpr std::size_t kClasses = kMaxPooled / kGrain + 1;
constexpr std::size_t kFetchAhead = 8;

// Each thread cuts and reuses blocks without locking; a block released on
// another thread than its own joins that thread's free blocks.
struct ThreadPool {
  long long inUse = 0;
  FreeStack stack[kClasses];
  void* free[kClasses] = {};  // released when the stack had no room, linked through their first word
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
  if (FreeStack& free = pool.stack[cls]; free.size > 0) {
    void* p = free.items[--free.size];
    if (free.size >= kFetchAhead) __builtin_prefetch(free.items[free.size - kFetchAhead], 1);
    if (free.size < free.capacity / 4 && free.capacity > 1024) free.Shrink();
    return p;
  }
  if (void* p = pool.free[cls]) {
    pool.free[cls] = *static_cast<void**>(p);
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
  if (pool.stack[cls].Push(p)) return;
  *static_cast<void**>(p) = pool.free[cls];
  pool.free[cls] = p;
}

long long ComponentBytesInUse() { return tPool.inUse; }

long long ComponentBytesReserved() {
  std::lock_guard<std::mutex> lock(gChunkMutex);
  return static_cast<long long>(gChunks->size() * kChunk);
}

}  // namespace kesp
