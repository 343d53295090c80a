#include "platform/time/tsc_clock.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/time/clock.h"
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

struct ClocksourceCase {
  const char* name;
  const char* text;
  bool tsc;
};

class Clocksource : public testing::TestWithParam<ClocksourceCase> {};

// The kernel keeping its time by the counter vouches for the processors'
// counters; under any other clock source they are measured instead.
TEST_P(Clocksource, NamesTheCounterOnlyWhenTheKernelKeepsTimeByIt) {
  EXPECT_EQ(platform::ClocksourceIsTsc(GetParam().text), GetParam().tsc);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, Clocksource,
    testing::Values(ClocksourceCase{"Tsc", "tsc\n", true}, ClocksourceCase{"TscWithoutNewline", "tsc", true},
                    ClocksourceCase{"KvmClock", "kvm-clock\n", false}, ClocksourceCase{"Hpet", "hpet\n", false},
                    ClocksourceCase{"EarlyTsc", "tsc-early\n", false}, ClocksourceCase{"Missing", "", false}),
    [](const testing::TestParamInfo<ClocksourceCase>& info) { return std::string(info.param.name); });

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

// A counter at 2 GHz and a clock on one timeline: each reading takes time,
// and every `interrupt_every`-th clock reading is delayed by
// `interruption_nanos` before it reads (a switch away from the processor).
// Past `most_reads` readings, time stands still apart from the counter's
// steps, so that a calibration that never settles still ends.
class SimulatedReadings final : public platform::TscReadings {
 public:
  static constexpr uint64_t kTicksPerNano = 2;
  static constexpr uint64_t kBaseTicks = 123456789;
  static constexpr int64_t kBaseNanos = 5000000000;
  static constexpr int64_t kMostReads = 1000000;

  SimulatedReadings(int64_t clock_read_nanos, int interrupt_every, int64_t interruption_nanos)
      : clock_read_nanos_(clock_read_nanos), interrupt_every_(interrupt_every), interruption_nanos_(interruption_nanos) {}

  uint64_t Ticks() override {
    ++reads_;
    const uint64_t ticks = TicksAt(now_);
    now_ += 10;
    return ticks;
  }
  int64_t Nanos() override {
    ++reads_;
    ++clock_reads_;
    const bool over = reads_ > kMostReads;
    if (!over && interrupt_every_ > 0 && clock_reads_ % interrupt_every_ == 0) now_ += interruption_nanos_;
    const int64_t cost = over ? 0 : clock_read_nanos_;
    now_ += cost / 2;
    const int64_t nanos = kBaseNanos + now_;
    now_ += cost - cost / 2;
    return nanos;
  }
  static uint64_t TicksAt(int64_t now) { return kBaseTicks + static_cast<uint64_t>(now) * kTicksPerNano; }
  int64_t Now() const { return now_; }
  int64_t Reads() const { return reads_; }

 private:
  const int64_t clock_read_nanos_;
  const int interrupt_every_;
  const int64_t interruption_nanos_;
  int64_t now_ = 0;
  int64_t reads_ = 0;
  int64_t clock_reads_ = 0;
};

struct CalibrationCase {
  const char* name;
  int64_t clock_read_nanos;
  int interrupt_every;
  int64_t interruption_nanos;
  bool calibrated;
};

class Calibration : public testing::TestWithParam<CalibrationCase> {};

// The counter is scaled to the clock within five parts in a hundred
// thousand wherever a clock reading costs up to a few microseconds, and
// the calibration ends in every case; a clock far slower to read leaves the
// counter unused.
TEST_P(Calibration, EndsAndScalesTheCounterToTheClock) {
  const CalibrationCase& c = GetParam();
  SimulatedReadings readings(c.clock_read_nanos, c.interrupt_every, c.interruption_nanos);
  const std::optional<platform::TscScale> scale = platform::CalibrateTsc(readings);
  EXPECT_LE(readings.Reads(), SimulatedReadings::kMostReads) << "the calibration did not settle";
  ASSERT_EQ(scale.has_value(), c.calibrated);
  if (!scale) return;
  const int64_t later = readings.Now() + 60000000000;  // a minute on
  const double expected = static_cast<double>(SimulatedReadings::kBaseNanos + later);
  EXPECT_NEAR(static_cast<double>(scale->Nanos(SimulatedReadings::TicksAt(later))), expected,
              static_cast<double>(later) * 5e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, Calibration,
    testing::Values(CalibrationCase{"Cheap", 25, 0, 0, true},
                    // Half the pairs interrupted for a fifth of a millisecond.
                    CalibrationCase{"OftenInterrupted", 25, 2, 200000, true},
                    // A clock source read through a system call, or a program
                    // under an instrumenting tool: no pair is as close as usual.
                    CalibrationCase{"SlowToRead", 3000, 0, 0, true},
                    CalibrationCase{"SlowAndInterrupted", 3000, 3, 200000, true},
                    CalibrationCase{"FarTooSlow", 50000, 0, 0, false}),
    [](const testing::TestParamInfo<CalibrationCase>& info) { return std::string(info.param.name); });

// The thread is moved between the processors as it reads: counters that
// agree may still be some nanoseconds apart.
TEST(ElapsedClock, SystemReadingsNeverGoBackAndStayWithTheMonotonicClock) {
  const platform::Clock& clock = platform::SystemClock();
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int64_t last = clock.ElapsedNanos();
  for (int i = 0; i < 100000; ++i) {
    if (i % 1000 == 0) {
      const int processor = (i / 1000) % CPU_SETSIZE;
      if (CPU_ISSET(processor, &allowed)) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        sched_setaffinity(0, sizeof one, &one);
      }
    }
    const int64_t next = clock.ElapsedNanos();
    ASSERT_GE(next, last);
    last = next;
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
  // Both measure from the same base; a second covers any rate error. The
  // reading is taken between two of the monotonic clock, so that however
  // long the thread waits between them, only the rate error counts.
  const int64_t before = clock.MonotonicNanos();
  const int64_t elapsed = clock.ElapsedNanos();
  const int64_t after = clock.MonotonicNanos();
  EXPECT_GE(elapsed, before - 1000000000);
  EXPECT_LE(elapsed, after + 1000000000);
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
