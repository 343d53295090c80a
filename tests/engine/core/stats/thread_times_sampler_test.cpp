#include "engine/core/stats/thread_times_sampler.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/fakes/fake_thread_times.h"

namespace {

constexpr int64_t kMicro = 1000;
constexpr int64_t kInterval = 1000 * kMicro;

// One step of a table: the thread's times move on by (kernel, user) ms, then
// the sampler is read at `at` ns and must answer (kernel, user).
struct Step {
  double advance_kernel, advance_user;
  int64_t at;
  double kernel, user;
};

void Play(const std::vector<Step>& steps) {
  ScopedThreadTimes times;
  ThreadTimesSampler sampler(kInterval);
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    times.Advance(step.advance_kernel, step.advance_user);
    const platform::ThreadTimes got = sampler.At(step.at);
    EXPECT_NEAR(got.kernel_ms, step.kernel, 1e-9) << "step " << i;
    EXPECT_NEAR(got.user_ms, step.user, 1e-9) << "step " << i;
  }
}

TEST(ThreadTimesSampler, MeasuresOncePerIntervalAndCarriesTheRateForwardBetween) {
  Play({
      {0, 0, 0, 0, 0},                          // nothing kept: measured
      {0.5, 1, 400 * kMicro, 0, 0},             // no rate known yet: the measurement as it stands
      {0, 0, kInterval, 0.5, 1},                // an interval on: measured, 0.5 and 1 ms per ms
      {0.1, 0.1, kInterval + 200 * kMicro, 0.6, 1.2},  // 200 us at that rate, whatever the thread did
      {0, 0, 2 * kInterval - 1, 0.5 + 0.5 * 0.999999, 1 + 0.999999},
      {0, 0, 3 * kInterval, 0.6, 1.1},          // measured again, the new rate 0.05 and 0.05 per ms
      {0, 0, 3 * kInterval + 500 * kMicro, 0.625, 1.125},
  });
}

TEST(ThreadTimesSampler, MeasuresAgainWhenTheClockGoesBackOrAnotherReaderIsInstalled) {
  ScopedThreadTimes first;
  ThreadTimesSampler sampler(kInterval);
  first.Advance(2, 3);
  EXPECT_DOUBLE_EQ(sampler.At(10 * kInterval).user_ms, 3);
  first.Advance(1, 1);
  EXPECT_DOUBLE_EQ(sampler.At(5 * kInterval).user_ms, 4) << "a clock behind the measurement";
  std::optional<ScopedThreadTimes> second;
  second.emplace();
  EXPECT_DOUBLE_EQ(sampler.At(5 * kInterval).user_ms, 0) << "the new reader's own times";
  second.reset();
}

// A thread that spends a steady 30 % of its elapsed time in the program and
// 10 % in the kernel, timed in runs of 50 us with 25 us between them: every
// run is charged its share, and a measurement falling inside a run charges it
// the rest, so the sum never drifts from the thread's measured times by more
// than one interval's worth.
TEST(ThreadTimesSampler, ShortRunsAddUpToTheThreadsTimes) {
  ScopedThreadTimes times;
  ThreadTimesSampler sampler(kInterval);
  double kernel = 0, user = 0;
  int64_t now = 0;
  for (int run = 0; run < 1000; ++run) {
    const platform::ThreadTimes start = sampler.At(now);
    now += 50 * kMicro;
    times.Advance(0.005, 0.015);
    const platform::ThreadTimes end = sampler.At(now);
    kernel += end.kernel_ms - start.kernel_ms;
    user += end.user_ms - start.user_ms;
    now += 25 * kMicro;
    times.Advance(0.0025, 0.0075);
  }
  // 1000 runs of 50 us: 5 ms in the kernel, 15 ms in the program.
  EXPECT_NEAR(kernel, 5, 0.1);
  EXPECT_NEAR(user, 15, 0.3);
}

}  // namespace
