/*
 * Tests process-wide job globals: detecting a remote session from environment variables, the page
 * throttle whose pause depends on the session kind and the time since the last pause, and the
 * scoped load file version. Timings are measured with steady_clock, and each timing check allows
 * for a busy machine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/session.h"
#include "printjob/jobglobals.h"

using namespace kesp;
using Clock = std::chrono::steady_clock;

namespace {

// Returns the elapsed milliseconds of one call to f.
double MsOf(void (*f)()) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A call that should not pause: the quickest of three (a busy machine may
// hold up one of them, never all).
double QuickestOf3(void (*f)()) { return std::min({MsOf(f), MsOf(f), MsOf(f)}); }

// The detection with one variable set (the others removed), environment restored.
bool RemoteWith(const char* name, const char* value) {
  // All three variables are saved and removed first, so each check sees only the one variable it
  // sets.
  const char* names[] = {"KESP_REMOTE_SESSION", "XRDP_SESSION", "XRDP_SOCKET_PATH"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* n : names) {
    if (const char* v = getenv(n)) saved.emplace_back(n, v);
    unsetenv(n);
  }
  if (name) setenv(name, value, 1);
  bool remote = DetectRemoteSession();
  // Clears whatever was set, then restores only the saved values, so variables that were unset
  // before stay unset.
  for (const char* n : names) unsetenv(n);
  for (const auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
  return remote;
}

}  // namespace

TEST(Globals, RemoteSessionDetection) {
  EXPECT_FALSE(RemoteWith(nullptr, nullptr));
  EXPECT_TRUE(RemoteWith("KESP_REMOTE_SESSION", "1"));
  // For KESP_REMOTE_SESSION the value matters, and "0" means not remote. The XRDP variables count
  // as remote whatever they hold.
  EXPECT_FALSE(RemoteWith("KESP_REMOTE_SESSION", "0"));
  EXPECT_TRUE(RemoteWith("XRDP_SESSION", "1"));
  EXPECT_TRUE(RemoteWith("XRDP_SOCKET_PATH", "/run/xrdp/sockdir"));
  // SetRemoteSession overrides the detected state that IsRemoteSession() reports.
  SetRemoteSession(true);
  EXPECT_TRUE(IsRemoteSession());
  SetRemoteSession(false);
  EXPECT_FALSE(IsRemoteSession());
}

TEST(Globals, PageThrottlePausesAsTheSessionAsks) {
  SetRemoteSession(true);
  // The first call sets the reference time that the following pauses are measured from.
  PageThrottle();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(MsOf(PageThrottle), 6.5);  // 16 ms passed: 7 ms pause
  EXPECT_LT(QuickestOf3(PageThrottle), 3.0);  // just paused: none
  SetRemoteSession(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_LT(QuickestOf3(PageThrottle), 3.0);  // locally only after 200 ms
  std::this_thread::sleep_for(std::chrono::milliseconds(210));
  // After more than 200 ms in a local session, a pause of at least 4.5 ms is expected.
  EXPECT_GE(MsOf(PageThrottle), 4.5);
}

TEST(Globals, LoadFileVersionScopeRestores) {
  SetLoadFileVersion(7);
  {
    // The scope switches to MaxFileVersion (19) and puts back 7 when it ends.
    TLoadFileVersionScope scope(MaxFileVersion);
    EXPECT_EQ(LoadFileVersion(), 19);
  }
  EXPECT_EQ(LoadFileVersion(), 7);
  // Resets the version to the maximum so later tests start from it, and the global margin
  // rectangle is still the default.
  SetLoadFileVersion(MaxFileVersion);
  EXPECT_EQ(CurrentRandRect(), kDefaultRandRect);
}
