#include "platform/thread_times.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Work the optimiser cannot drop, long enough for the tick of the accounting.
void Spin(platform::ThreadTimes start) {
  volatile unsigned sink = 0;
  while (platform::CurrentThreadTimes().user_ms - start.user_ms < 5) {
    for (int i = 0; i < 100000; ++i) sink = sink + i;
  }
}

TEST(ThreadTimes, UserTimeGrowsWithWorkOfThisThreadOnly) {
  const platform::ThreadTimes start = platform::CurrentThreadTimes();
  Spin(start);
  const platform::ThreadTimes after = platform::CurrentThreadTimes();
  EXPECT_GE(after.user_ms - start.user_ms, 5);
  EXPECT_GE(after.kernel_ms, start.kernel_ms);

  // A new thread starts from nothing, whatever this one has used.
  platform::ThreadTimes fresh;
  std::thread([&] { fresh = platform::CurrentThreadTimes(); }).join();
  EXPECT_LT(fresh.user_ms, after.user_ms);
}

}  // namespace
