/*
 * Runs a small Tbc_Thread subclass that counts 1 ms sleeps, and checks that a thread is counted
 * and named in the registry from construction until destruction, and that Start, Terminate and
 * WaitFor leave it finished.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "common/bc_thread.h"

using namespace kesp;

namespace {
class TTickThread : public Tbc_Thread {
 public:
  TTickThread() : Tbc_Thread("TTickThread") {}
  // Stops and joins the thread in the subclass destructor, because once that destructor returns
  // the ticks member is gone, while the base could still be running Execute.
  ~TTickThread() override { Terminate(); WaitFor(); }
  std::atomic<int> ticks{0};

 protected:
  // The loop ends only when SleepFor returns false, which the test expects to happen after
  // Terminate.
  void Execute() override {
    while (SleepFor(std::chrono::milliseconds(1))) ++ticks;
  }
};
}  // namespace

TEST(Tbc_Thread, RegistersFromConstructionToDestruction) {
  size_t before = Tbc_Thread::ThreadCount();
  {
    TTickThread t;
    // The test expects the name without the leading T that was given to the constructor.
    EXPECT_EQ(t.ThreadName(), "TickThread");
    EXPECT_EQ(Tbc_Thread::ThreadCount(), before + 1);
    auto names = Tbc_Thread::ThreadNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "TickThread"), names.end());
    t.Start();
    while (t.ticks < 3) std::this_thread::yield();
    t.Terminate();
    t.WaitFor();
    EXPECT_TRUE(t.Finished());
    EXPECT_GE(t.RunTime().count(), 0);
  }
  EXPECT_EQ(Tbc_Thread::ThreadCount(), before);
}
