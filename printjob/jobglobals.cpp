/*
 * Holds the shared load version, the shared margins and the time of the last throttle pause. The
 * version and the pause time are atomics with relaxed ordering; the margins are a mutex-guarded
 * value.
 */
#include "printjob/jobglobals.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "common/session.h"

namespace kesp {

namespace {

std::atomic<int> gLoadFileVersion{MaxFileVersion};
std::mutex gRandMutex;
TRect gRandRect = kDefaultRandRect;
std::atomic<int64_t> gLastPause{0};  // steady clock, microseconds; 0: none yet

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int LoadFileVersion() { return gLoadFileVersion.load(std::memory_order_relaxed); }
void SetLoadFileVersion(int version) { gLoadFileVersion.store(version, std::memory_order_relaxed); }

TRect CurrentRandRect() {
  std::lock_guard<std::mutex> lock(gRandMutex);
  return gRandRect;
}

void SetCurrentRandRect(const TRect& r) {
  std::lock_guard<std::mutex> lock(gRandMutex);
  gRandRect = r;
}

void PageThrottle() {
  int64_t now = NowMicros();
  int64_t last = gLastPause.load(std::memory_order_relaxed);
  // The first call only records a start time and never sleeps.
  if (last == 0) {
    gLastPause.store(now, std::memory_order_relaxed);
    return;
  }
  int64_t passed = now - last;
  int sleepMs = 0;
  if (IsRemoteSession()) {
    if (passed >= 16000) sleepMs = 7;
  } else if (passed > 200000) {
    sleepMs = 5;
  }
  if (sleepMs == 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  // The time is taken after sleeping, so the next interval is measured from the end of the pause;
  // e.g. a local session that has just paused 5 ms must run more than another 200 ms before it
  // pauses again.
  gLastPause.store(NowMicros(), std::memory_order_relaxed);
}

}  // namespace kesp
