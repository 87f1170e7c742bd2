/*
 * Connects the program to xrdp by loading libxrdpapi with dlopen and resolving its four channel
 * functions, cached per requested path in a process-wide map. OpenXrdpChannel opens the named
 * channel of the current session and wraps the handle in TXrdpChannel, whose Read and Write hold a
 * mutex so only one call uses the handle at a time. Close marks the channel closed first and
 * releases the handle only if the mutex is free; otherwise a later Close, such as the
 * destructor's, releases it.
 */
#include "termserv/xrdpchannel.h"

#include <atomic>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <cstdlib>
#include <vector>

namespace kesp::ts {

// The functions of xrdp's channel library, declared as the Terminal
// Services API has them (handles are pointers, sizes 32-bit unsigned).
using FnOpen = void* (*)(void* server, unsigned int sessionId, const char* name);
using FnWrite = int (*)(void* channel, const char* buffer, unsigned int length, unsigned int* written);
using FnRead = int (*)(void* channel, unsigned int timeoutMs, char* buffer, unsigned int size, unsigned int* read);
using FnClose = int (*)(void* channel);

// Library handle and resolved functions; lib is null for a path that failed to load.
struct TXrdpApi {
  void* lib = nullptr;
  FnOpen open = nullptr;
  FnWrite write = nullptr;
  FnRead read = nullptr;
  FnClose close = nullptr;
};

namespace {

constexpr unsigned int kCurrentSession = 0xFFFFFFFFu;

class TXrdpChannel : public TVirtualChannel {
 public:
  TXrdpChannel(const TXrdpApi& api, void* handle) : fApi(api), fHandle(handle) {}
  ~TXrdpChannel() override { Close(); }

  int64_t Write(const void* data, int64_t count) override {
    const char* p = static_cast<const char*>(data);
    int64_t done = 0;
    std::lock_guard lock(fMutex);
    while (done < count && fHandle && !fClosed) {
      // Each call passes at most 1 MiB so the count fits the 32-bit length; a 3 MiB write takes at
      // least three calls.
      const unsigned int piece = static_cast<unsigned int>(count - done > (1 << 20) ? (1 << 20) : count - done);
      unsigned int written = 0;
      // A failed call or zero bytes written stops the loop; the count written so far is returned
      // for the caller to compare with count.
      if (!fApi.write(fHandle, p + done, piece, &written) || written == 0) break;
      done += written;
    }
    return done;
  }

  int64_t Read(void* buffer, int64_t max, int timeoutMs) override {
    std::lock_guard lock(fMutex);
    if (!fHandle || max <= 0 || fClosed) return 0;
    unsigned int got = 0;
    const unsigned int size = static_cast<unsigned int>(max > (1 << 20) ? (1 << 20) : max);
    // A negative timeout becomes 0, and a failed read reports 0 bytes, the same as a time-out with
    // nothing read.
    if (!fApi.read(fHandle, static_cast<unsigned int>(timeoutMs < 0 ? 0 : timeoutMs), static_cast<char*>(buffer),
                   size, &got))
      return 0;
    return got;
  }

  // The library has no way to wake a waiting read; a cancel takes effect
  // when that read returns (at the latest after its time-out).
  void Close() override {
    // The flag is set before trying the lock, so a running Write loop stops and Closed turns true
    // at once.
    fClosed = true;
    // try_to_lock keeps Close from blocking behind a read that is waiting out its time-out.
    std::unique_lock lock(fMutex, std::try_to_lock);
    if (lock.owns_lock() && fHandle) {
      fApi.close(fHandle);
      fHandle = nullptr;
    }
  }
  bool Closed() const override { return fClosed.load(); }

 private:
  // Refers to an entry of LoadXrdpApi's map, which only ever inserts, so map nodes and this
  // reference stay valid.
  const TXrdpApi& fApi;
  void* fHandle;
  std::mutex fMutex;
  std::atomic<bool> fClosed{false};
};

}  // namespace

const TXrdpApi* LoadXrdpApi(const std::string& path, std::string* error) {
  static std::mutex m;
  static std::map<std::string, TXrdpApi> loaded;
  std::lock_guard lock(m);
  // A path already tried returns its stored result, failure included, without another dlopen;
  // error is then left unset.
  if (auto it = loaded.find(path); it != loaded.end()) return it->second.lib ? &it->second : nullptr;
  TXrdpApi api;
  std::string why;
  std::vector<std::string> candidates;
  if (!path.empty()) candidates.push_back(path);
  else {
    if (const char* e = std::getenv("KESP_XRDPAPI"); e && *e) candidates.push_back(e);
    candidates.push_back("libxrdpapi.so.0");
    candidates.push_back("/usr/lib/x86_64-linux-gnu/xrdp/libxrdpapi.so.0");
    candidates.push_back("/usr/lib/aarch64-linux-gnu/xrdp/libxrdpapi.so.0");
    candidates.push_back("/usr/lib/xrdp/libxrdpapi.so.0");
  }
  for (const std::string& c : candidates) {
    // Candidates are tried in order and the first that loads wins; why keeps the last dlerror
    // text.
    api.lib = ::dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (api.lib) break;
    if (const char* e = ::dlerror()) why = e;
  }
  if (api.lib) {
    api.open = reinterpret_cast<FnOpen>(::dlsym(api.lib, "WTSVirtualChannelOpen"));
    api.write = reinterpret_cast<FnWrite>(::dlsym(api.lib, "WTSVirtualChannelWrite"));
    api.read = reinterpret_cast<FnRead>(::dlsym(api.lib, "WTSVirtualChannelRead"));
    api.close = reinterpret_cast<FnClose>(::dlsym(api.lib, "WTSVirtualChannelClose"));
    // A library lacking any one function is unloaded and stored as a failure.
    if (!api.open || !api.write || !api.read || !api.close) {
      why = "libxrdpapi ohne die Kanalfunktionen";
      ::dlclose(api.lib);
      api = {};
    }
  }
  if (error) *error = why;
  auto& slot = loaded[path];
  slot = api;
  return slot.lib ? &slot : nullptr;
}

std::unique_ptr<TVirtualChannel> OpenXrdpChannel(const TXrdpApi& api) {
  void* h = api.open(nullptr, kCurrentSession, kChannelName);
  if (!h) return nullptr;
  return std::make_unique<TXrdpChannel>(api, h);
}

}  // namespace kesp::ts
