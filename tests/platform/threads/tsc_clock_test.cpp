#include "platform/threads/tsc_clock.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/threads/clock.h"
#include "tests/fakes/fake_clock.h"

namespace {

struct CpuInfoCase {
  const char* name;
  std::string text;
  bool invariant;
};

class CpuInfo : public testing::TestWithParam<CpuInfoCase> {};

TEST_P(CpuInfo, ShowsAnInvariantCounterOnlyWithBothFlags) {
  EXPECT_EQ(platform::CpuInfoShowsInvariantTsc(GetParam().text), GetParam().invariant);
}

const std::string kHead = "processor\t: 0\nvendor_id\t: GenuineIntel\n";

INSTANTIATE_TEST_SUITE_P(
    Flags, CpuInfo,
    testing::Values(
        CpuInfoCase{"Both", kHead + "flags\t\t: fpu tsc constant_tsc rep_good nopl nonstop_tsc cpuid\n", true},
        CpuInfoCase{"BothAtTheEnds", kHead + "flags\t\t:constant_tsc fpu nonstop_tsc", true},
        CpuInfoCase{"ConstantOnly", kHead + "flags\t\t: fpu tsc constant_tsc rep_good\n", false},
        CpuInfoCase{"NonstopOnly", kHead + "flags\t\t: fpu tsc nonstop_tsc\n", false},
        // Words that merely contain the flags' names.
        CpuInfoCase{"LookAlikes", kHead + "flags\t\t: xconstant_tsc nonstop_tsc_x\n", false},
        // Only the first processor's line counts; other lines never do.
        CpuInfoCase{"FirstFlagsLine", kHead + "flags\t\t: fpu\nflags\t\t: constant_tsc nonstop_tsc\n", false},
        CpuInfoCase{"OtherLine", kHead + "bugs\t\t: constant_tsc nonstop_tsc\nflags\t\t: fpu\n", false},
        CpuInfoCase{"NoFlags", kHead, false}, CpuInfoCase{"Empty", "", false}),
    [](const testing::TestParamInfo<CpuInfoCase>& info) { return std::string(info.param.name); });

struct ScaleCase {
  uint64_t ticks_per_second;
  uint64_t later_ticks;
  int64_t later_nanos;
};

class Scale : public testing::TestWithParam<ScaleCase> {};

// Two readings a second apart fix the rate: later counts become the
// nanoseconds of the clock measured against, from its own base.
TEST_P(Scale, TurnsCountsIntoTheNanosecondsOfTheClockMeasuredAgainst) {
  const ScaleCase& c = GetParam();
  const uint64_t base_ticks = 123456789;
  const int64_t base_nanos = 5000000000;
  const platform::TscScale scale =
      platform::TscScale::Between(base_ticks, base_nanos, base_ticks + c.ticks_per_second, base_nanos + 1000000000);
  EXPECT_EQ(scale.Nanos(base_ticks), base_nanos);
  // The rate is kept to 2^-32 ns a tick: a nanosecond, or a part in a billion.
  EXPECT_NEAR(static_cast<double>(scale.Nanos(base_ticks + c.later_ticks)),
              static_cast<double>(base_nanos + c.later_nanos), 1.0 + static_cast<double>(c.later_nanos) * 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rates, Scale,
                         testing::Values(ScaleCase{3000000000, 3000, 1000},          // 3 GHz, 1 µs
                                         ScaleCase{3000000000, 3000000000, 1000000000},
                                         ScaleCase{2100000000, 2100000000ull * 86400, 86400000000000},  // a day
                                         ScaleCase{1000000000, 1, 1}, ScaleCase{2500000000, 0, 0}));

TEST(ElapsedClock, SystemReadingsNeverGoBackAndStayWithTheMonotonicClock) {
  const platform::Clock& clock = platform::SystemClock();
  int64_t last = clock.ElapsedNanos();
  for (int i = 0; i < 100000; ++i) {
    const int64_t next = clock.ElapsedNanos();
    ASSERT_GE(next, last);
    last = next;
  }
  // Both measure from the same base; a second covers any rate error.
  EXPECT_NEAR(static_cast<double>(clock.ElapsedNanos()), static_cast<double>(clock.MonotonicNanos()), 1e9);
}

// Tests that install a clock time everything the elapsed clock times.
TEST(ElapsedClock, AnInstalledClockGivesItsMonotonicTime) {
  FakeClock fake(0, 7000);
  ScopedClock use(fake);
  EXPECT_EQ(platform::CurrentClock().ElapsedNanos(), 7000 * int64_t{1000000});
  fake.AdvanceMs(3);
  EXPECT_EQ(platform::CurrentClock().ElapsedNanos(), 7003 * int64_t{1000000});
}

}  // namespace
