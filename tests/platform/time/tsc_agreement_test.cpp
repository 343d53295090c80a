#include "platform/time/tsc_agreement.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/time/tsc_clock.h"

namespace {

// A machine whose processors each have a counter at 2 GHz, `skew` nanoseconds
// ahead of the clock on that processor, and a clock that costs `read_nanos`
// nanoseconds to read there. A processor the thread may not run on has no
// entry in `reachable`.
struct Processor {
  int64_t skew;
  int64_t read_nanos;
  bool reachable;
};

class SimulatedMachine final : public platform::TscReadings, public platform::TscProcessors {
 public:
  static constexpr uint64_t kBaseTicks = 1000000;
  static constexpr int64_t kBaseNanos = 7000000000;

  explicit SimulatedMachine(std::vector<Processor> processors) : processors_(std::move(processors)) {}

  // The scale a calibration on a processor without skew would find.
  static platform::TscScale Scale() {
    return platform::TscScale::Between(kBaseTicks, kBaseNanos, kBaseTicks + 2000000000, kBaseNanos + 1000000000);
  }

  uint64_t Ticks() override {
    const int64_t at = now_ + processors_[current_].skew;
    now_ += 10;
    return kBaseTicks + static_cast<uint64_t>(at) * 2;
  }
  int64_t Nanos() override {
    const int64_t cost = processors_[current_].read_nanos;
    now_ += cost / 2;
    const int64_t nanos = kBaseNanos + now_;
    now_ += cost - cost / 2;
    return nanos;
  }
  int Count() override { return static_cast<int>(processors_.size()); }
  bool MoveTo(int processor) override {
    if (!processors_[processor].reachable) return false;
    current_ = processor;
    now_ += 20000;  // a move takes some microseconds
    return true;
  }

 private:
  std::vector<Processor> processors_;
  int current_ = 0;
  int64_t now_ = 1000;
};

struct AgreementCase {
  const char* name;
  std::vector<Processor> processors;
  bool agree;
};

class Agreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(Agreement, HoldsOnlyWhenEveryReachableCounterIsWithinATenthOfAMicrosecond) {
  SimulatedMachine machine(GetParam().processors);
  EXPECT_EQ(platform::TscCountersAgree(SimulatedMachine::Scale(), machine, machine), GetParam().agree);
}

constexpr int64_t kCheap = 25;

INSTANTIATE_TEST_SUITE_P(
    Machines, Agreement,
    testing::Values(
        AgreementCase{"OneProcessor", {{0, kCheap, true}}, true},
        AgreementCase{"AllTogether", {{0, kCheap, true}, {0, kCheap, true}, {0, kCheap, true}}, true},
        // Some nanoseconds apart, as a virtual machine's processors are.
        AgreementCase{"SlightlyApart", {{0, kCheap, true}, {10, kCheap, true}, {-8, kCheap, true}}, true},
        AgreementCase{"JustWithin", {{-40, kCheap, true}, {40, kCheap, true}}, true},
        AgreementCase{"JustBeyond", {{-100, kCheap, true}, {100, kCheap, true}}, false},
        AgreementCase{"OneFarAhead", {{0, kCheap, true}, {0, kCheap, true}, {0, kCheap, true}, {5000, kCheap, true}}, false},
        AgreementCase{"OneFarBehind", {{0, kCheap, true}, {-700, kCheap, true}}, false},
        // A processor the process cannot run on cannot move its threads' time.
        AgreementCase{"UnreachableIgnored", {{0, kCheap, true}, {90000, kCheap, false}, {5, kCheap, true}}, true},
        AgreementCase{"NoneReachable", {{0, kCheap, false}, {0, kCheap, false}}, false},
        // Readings too far apart to tell the counters apart by a tenth of a
        // microsecond: not known to agree.
        AgreementCase{"TooSlowToMeasure", {{0, kCheap, true}, {0, 50000, true}}, false}),
    [](const testing::TestParamInfo<AgreementCase>& info) { return std::string(info.param.name); });

// The check moves a thread of its own between the processors: the caller
// stays where it may run.
TEST(MachineAgreement, LeavesTheCallersProcessorsAsTheyWere) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  const platform::TscScale scale = platform::TscScale::Between(0, 0, 1000000000, 1000000000);
  platform::MachineTscCountersAgree(scale);
  cpu_set_t after;
  ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

}  // namespace
