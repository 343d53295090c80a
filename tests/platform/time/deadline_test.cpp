/*
 * Checks a deadline at infinity, at zero and in between; no test sleeps.
 */
#include "platform/time/deadline.h"

#include <gtest/gtest.h>

namespace {

TEST(Deadline, InfiniteNeverPasses) {
  platform::Deadline never(platform::kInfinite);
  EXPECT_TRUE(never.IsInfinite());
  EXPECT_FALSE(never.HasPassed());
  EXPECT_EQ(never.PollTimeoutMs(), -1);
}

TEST(Deadline, ZeroHasPassedAtOnce) {
  platform::Deadline now(0);
  EXPECT_FALSE(now.IsInfinite());
  EXPECT_TRUE(now.HasPassed());
  EXPECT_EQ(now.PollTimeoutMs(), 0);
}

TEST(Deadline, PollTimeoutIsTheRestRoundedUp) {
  platform::Deadline later(60000);
  EXPECT_FALSE(later.HasPassed());
  // A range and not 60000 exactly, since time may pass between the constructor and this call.
  int left = later.PollTimeoutMs();
  EXPECT_GT(left, 59000);
  EXPECT_LE(left, 60000);
}

}  // namespace
