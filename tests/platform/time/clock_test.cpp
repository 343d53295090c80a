#include "platform/time/clock.h"

#include <gtest/gtest.h>

#include <ctime>

#include "tests/fakes/fake_clock.h"

namespace {

int64_t RealTimeSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

// Whole seconds come from the coarse clock time() reads, which may lag the
// precise one by a tick: a second boundary falls between them now and then.
TEST(Clock, SystemWallClockAgreesWithTime) {
  platform::Clock& clock = platform::SystemClock();
  const int64_t before = time(nullptr);
  const int64_t now = clock.NowSeconds();
  const int64_t after = time(nullptr);
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  EXPECT_NEAR(static_cast<double>(RealTimeSeconds()), static_cast<double>(now), 1.0);
  EXPECT_NEAR(static_cast<double>(clock.NowMicros() / 1000000), static_cast<double>(now), 1.0);
}

TEST(Clock, SystemMonotonicClockNeverGoesBack) {
  platform::Clock& clock = platform::SystemClock();
  uint64_t last = clock.MonotonicMs();
  for (int i = 0; i < 1000; ++i) {
    uint64_t next = clock.MonotonicMs();
    ASSERT_GE(next, last);
    last = next;
  }
}

TEST(Clock, SystemNanosecondsAgreeWithMillisecondsAndNeverGoBack) {
  platform::Clock& clock = platform::SystemClock();
  const int64_t before_ms = static_cast<int64_t>(clock.MonotonicMs());
  int64_t last = clock.MonotonicNanos();
  for (int i = 0; i < 1000; ++i) {
    int64_t next = clock.MonotonicNanos();
    ASSERT_GE(next, last);
    last = next;
  }
  const int64_t after_ms = static_cast<int64_t>(clock.MonotonicMs());
  EXPECT_GE(last / 1000000, before_ms);
  EXPECT_LE(last / 1000000, after_ms);
}

// The coarse clock is the monotonic one, never ahead of it and never going
// back. It lags by a tick, but a loaded virtual machine may hold its ticks
// back: only a lag beyond any tick tells another clock.
TEST(Clock, SystemCoarseMillisecondsLagThePreciseOnesByATickAtMost) {
  platform::Clock& clock = platform::SystemClock();
  uint64_t last = clock.CoarseMonotonicMs();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t precise_before = clock.MonotonicMs();
    const uint64_t coarse = clock.CoarseMonotonicMs();
    ASSERT_GE(coarse, last);
    ASSERT_LE(coarse, clock.MonotonicMs());
    ASSERT_GE(coarse + 1000, precise_before);
    last = coarse;
  }
  FakeClock fake(0, 1234);
  EXPECT_EQ(fake.CoarseMonotonicMs(), 1234u);
}

TEST(Clock, CurrentIsSystemUnlessInstalled) {
  EXPECT_EQ(&platform::CurrentClock(), &platform::SystemClock());
  FakeClock fake(FakeClock::UtcMicros(2026, 12, 10, 19, 45, 10, 123000));
  {
    ScopedClock use(fake);
    EXPECT_EQ(&platform::CurrentClock(), &fake);
    EXPECT_EQ(platform::CurrentClock().NowMicros(), 1796931910123000);
  }
  EXPECT_EQ(&platform::CurrentClock(), &platform::SystemClock());
}

TEST(Clock, NowSecondsFloorsBeforeTheEpoch) {
  struct Row {
    int64_t micros;
    int64_t seconds;
  };
  const Row rows[] = {{0, 0}, {999999, 0}, {1000000, 1}, {-1, -1}, {-1000000, -1}, {-1000001, -2}};
  for (const Row& r : rows) EXPECT_EQ(FakeClock(r.micros).NowSeconds(), r.seconds) << r.micros;
}

TEST(Clock, FakeAdvancesBothClocksAndJumpsOnlyTheWallClock) {
  FakeClock fake(FakeClock::UtcMicros(1970, 1, 1, 0, 0, 0), 500);
  fake.AdvanceMs(1500);
  EXPECT_EQ(fake.NowMicros(), 1500000);
  EXPECT_EQ(fake.MonotonicMs(), 2000u);
  EXPECT_EQ(fake.MonotonicNanos(), 2000000000);
  fake.SetNowMicros(-5000000);
  EXPECT_EQ(fake.NowSeconds(), -5);
  EXPECT_EQ(fake.MonotonicMs(), 2000u);
}

}  // namespace
