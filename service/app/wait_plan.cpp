/*
 * Plans the next wait from times in seconds, giving its length in milliseconds and whether the log
 * is to be closed.
 */
#include "service/app/wait_plan.h"

#include <algorithm>

// An exact hour moves on to the following one: 3599 gives 3600, but 3600 gives 7200.
int64_t next_full_hour(int64_t now) { return (now / 3600 + 1) * 3600; }

GWaitPlan plan_wait(int64_t now, int64_t next_due, bool log_open, int64_t next_log_close) {
  GWaitPlan plan;
  plan.next = next_due == 0 ? now + kIdleWaitSeconds : next_due;
  plan.wait_ms = plan.next <= now ? kMinWaitMs : std::clamp((plan.next - now) * 1000, kMinWaitMs, kMaxWaitMs);
  plan.slice_ms = std::min(plan.wait_ms, kWaitSliceMs);
  plan.wake_time = now + plan.wait_ms / 1000;
  plan.next_log_close = next_log_close;
  if (log_open && (plan.wait_ms > kCloseLogAfterWaitMs || now >= next_log_close)) {
    plan.close_log = true;
    plan.next_log_close = next_full_hour(now);
  }
  return plan;
}
