#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/session.h"
#include "printjob/jobglobals.h"

using namespace kesp;
using Clock = std::chrono::steady_clock;

namespace {

double MsOf(void (*f)()) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A call that should not pause: the quickest of three (a busy machine may
// hold up one of them, never all).
double QuickestOf3(void (*f)()) { return std::min({MsOf(f), MsOf(f), MsOf(f)}); }

// IsRemoteSession() in a fresh process with one variable set.
bool RemoteInChild(const char* name, const char* value) {
  pid_t pid = fork();
  if (pid == 0) {
    unsetenv("KESP_REMOTE_SESSION");
    unsetenv("XRDP_SESSION");
    unsetenv("XRDP_SOCKET_PATH");
    if (name) setenv(name, value, 1);
    _exit(IsRemoteSession() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

}  // namespace

TEST(Globals, RemoteSessionDetection) {
  EXPECT_FALSE(RemoteInChild(nullptr, nullptr));
  EXPECT_TRUE(RemoteInChild("KESP_REMOTE_SESSION", "1"));
  EXPECT_FALSE(RemoteInChild("KESP_REMOTE_SESSION", "0"));
  EXPECT_TRUE(RemoteInChild("XRDP_SESSION", "1"));
  EXPECT_TRUE(RemoteInChild("XRDP_SOCKET_PATH", "/run/xrdp/sockdir"));
}

TEST(Globals, PageThrottlePausesAsTheSessionAsks) {
  SetRemoteSession(true);
  PageThrottle();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(MsOf(PageThrottle), 6.5);  // 16 ms passed: 7 ms pause
  EXPECT_LT(QuickestOf3(PageThrottle), 3.0);  // just paused: none
  SetRemoteSession(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_LT(QuickestOf3(PageThrottle), 3.0);  // locally only after 200 ms
  std::this_thread::sleep_for(std::chrono::milliseconds(210));
  EXPECT_GE(MsOf(PageThrottle), 4.5);
}

TEST(Globals, LoadFileVersionScopeRestores) {
  SetLoadFileVersion(7);
  {
    TLoadFileVersionScope scope(MaxFileVersion);
    EXPECT_EQ(LoadFileVersion(), 19);
  }
  EXPECT_EQ(LoadFileVersion(), 7);
  SetLoadFileVersion(MaxFileVersion);
  EXPECT_EQ(CurrentRandRect(), kDefaultRandRect);
}
