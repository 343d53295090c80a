#include "service/app/wait_plan.h"

#include <gtest/gtest.h>

#include "service/app/memory_watch.h"

namespace {

constexpr int64_t kNow = 1'800'000'000 + 1200;  // 20 minutes past a full hour
constexpr int64_t kHour = kNow - 1200 + 3600;

TEST(WaitPlan, WaitsUntilTheNextDueFileWithinBounds) {
  struct Case {
    int64_t next_due;  // relative to now; kNothing for none
    int64_t wait_ms;
    int64_t slice_ms;
    int64_t wake_after;
  };
  constexpr int64_t kNothing = INT64_MIN;
  const Case cases[] = {
      {kNothing, 600000, 1000, 600},  // nothing due: 600 s in one-second slices
      {0, 300, 300, 0},               // due now
      {-30, 300, 300, 0},             // overdue
      {1, 1000, 1000, 1},
      {5, 5000, 1000, 5},
      {20 * 60, 600000, 1000, 600},   // 20 minutes away: still 600 s
      {600, 600000, 1000, 600},
  };
  for (const Case& c : cases) {
    const int64_t next_due = c.next_due == kNothing ? 0 : kNow + c.next_due;
    const GWaitPlan plan = plan_wait(kNow, next_due, false, kHour);
    EXPECT_EQ(plan.wait_ms, c.wait_ms) << c.next_due;
    EXPECT_EQ(plan.slice_ms, c.slice_ms) << c.next_due;
    EXPECT_EQ(plan.wake_time, kNow + c.wake_after) << c.next_due;
    EXPECT_EQ(plan.next, c.next_due == kNothing ? kNow + 600 : next_due);
  }
}

TEST(WaitPlan, ClosesTheLogBeforeLongWaitsAndEveryHour) {
  // A wait of 12 s closes the open log file and plans the next close at the next full hour.
  GWaitPlan plan = plan_wait(kNow, kNow + 12, true, kHour);
  EXPECT_TRUE(plan.close_log);
  EXPECT_EQ(plan.next_log_close, kHour);

  // 10 s is not longer than 10 s.
  plan = plan_wait(kNow, kNow + 10, true, kHour);
  EXPECT_FALSE(plan.close_log);
  EXPECT_EQ(plan.next_log_close, kHour);

  // The first short wait after the full hour closes it and moves to the next hour.
  plan = plan_wait(kHour, kHour + 1, true, kHour);
  EXPECT_TRUE(plan.close_log);
  EXPECT_EQ(plan.next_log_close, kHour + 3600);

  // No open log: nothing to close, the planned hour stays.
  plan = plan_wait(kHour + 5, 0, false, kHour);
  EXPECT_FALSE(plan.close_log);
  EXPECT_EQ(plan.next_log_close, kHour);
}

TEST(WaitPlan, NextFullHour) {
  EXPECT_EQ(next_full_hour(0), 3600);
  EXPECT_EQ(next_full_hour(3599), 3600);
  EXPECT_EQ(next_full_hour(3600), 7200);
}

TEST(MemoryWatch, DumpsAboveTheThresholdAndRearmsBelowHalf) {
  struct Step {
    int load;
    bool dump;
  };
  const Step steps[] = {
      {50, false}, {95, false}, {96, true}, {97, true}, {97, false}, {96, false},
      {40, false}, {96, true},  {49, false}, {95, false}, {100, true}, {100, false},
  };
  GMemoryWatch watch;
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(watch.Check(steps[i].load), steps[i].dump) << "step " << i << " load " << steps[i].load;
  }
}

}  // namespace
