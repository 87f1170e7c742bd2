/*
 * Decides lazily whether the process runs in a remote session and caches the answer in an atomic
 * that SetRemoteSession may override at any time.
 */
#include "common/session.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kesp {

bool DetectRemoteSession() {
  if (const char* v = std::getenv("KESP_REMOTE_SESSION"); v && *v)
    return std::strcmp(v, "0") != 0;
  for (const char* name : {"XRDP_SESSION", "XRDP_SOCKET_PATH"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

namespace {

// -1: not decided yet
std::atomic<int> gRemote{-1};

}  // namespace

bool IsRemoteSession() {
  int v = gRemote.load(std::memory_order_relaxed);
  if (v < 0) {
    int detected = DetectRemoteSession() ? 1 : 0;
    // Keeps a value stored meanwhile by another thread or by SetRemoteSession, so every caller
    // returns the stored answer.
    gRemote.compare_exchange_strong(v, detected);
    return gRemote.load() == 1;
  }
  return v == 1;
}

void SetRemoteSession(bool remote) { gRemote.store(remote ? 1 : 0); }

}  // namespace kesp
