// The run statistics of the overloads: counted per thread without a lock,
// merged when listed, timed by the registry's clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/stats/gprofile.h"
#include "engine/funcs/registry/zen_funcs.h"
#include "tests/engine/funcs/registry/test_tables.h"

namespace {

// A clock that moves only when a handler says how long it ran: a tick is a
// microsecond.
class ScriptedClock : public CallClock {
 public:
  int64_t Ticks() override { return now.load(); }
  double NanosPerTick() override { return 1000; }
  std::atomic<int64_t> now{0};
};

ScriptedClock scripted;

// Runs as many ticks as its argument says.
bool Take(ZenItem& result, const PositionalArguments& arguments) {
  scripted.now += static_cast<int64_t>(arguments[0].GetNumber());
  result.SetBool(true);
  return true;
}

const FuncTableEntry kTimed[] = {
    {"take", Take, 1, {ZEN_NUMBER}},
    {"tick", tables::Row<1>, 0, {}},
    {"every", tables::Row<2>, kVariadic, {}},
    {nullptr, nullptr, 0, {}},
};

class FunctionStatistics : public ::testing::Test {
 protected:
  void Call(const char* name, double argument = 0) {
    ZenItem value(argument, 0), result;
    PositionalArguments arguments(name == std::string("take") ? 1 : 0, -1, -1);
    if (arguments.Count() == 1) arguments.Set(0, value);
    ASSERT_TRUE(registry_.CallPositional(name, result, arguments)) << name;
  }

  GProfile& Statistics(size_t row) {
    overloads_ = registry_.ListOverloads();
    return *overloads_.at(row).statistics;
  }

  ZenFuncs registry_{{{nullptr, kTimed}}, scripted};
  std::vector<RegisteredOverload> overloads_;
};

// The page reads the counts while they grow: each reading is at least the
// one before, and once the callers are done the sum is exact.
TEST_F(FunctionStatistics, RunsOnEightThreadsAddUpExactly) {
  constexpr int kThreads = 8, kCalls = 100000;
  std::atomic<bool> calling{true};
  uint64_t last_read = 0;
  bool never_less = true;
  std::thread page([&] {
    ZenFuncs& registry = registry_;
    while (calling) {
      const uint64_t runs = registry.ListOverloads().at(1).statistics->GetRuns();
      never_less = never_less && runs >= last_read;
      last_read = runs;
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < kCalls; ++i) Call("tick");
    });
  }
  for (std::thread& thread : threads) thread.join();
  calling = false;
  page.join();
  EXPECT_TRUE(never_less);
  EXPECT_LE(last_read, uint64_t{kThreads} * kCalls);
  EXPECT_EQ(Statistics(1).GetRuns(), uint64_t{kThreads} * kCalls);
}

TEST_F(FunctionStatistics, TimesAreTheClocksElapsedTicksInMilliseconds) {
  for (const double ticks : {2, 5, 3}) Call("take", ticks);
  GProfile& take = Statistics(0);
  EXPECT_EQ(take.GetRuns(), 3u);
  EXPECT_DOUBLE_EQ(take.GetTotalTime(), 0.010);
  EXPECT_DOUBLE_EQ(take.GetFastestRun(), 0.002);
  EXPECT_DOUBLE_EQ(take.GetSlowestRun(), 0.005);
  EXPECT_DOUBLE_EQ(take.GetAverageKernelTime(), 0);
  EXPECT_EQ(Statistics(1).GetRuns(), 0u);
}

TEST_F(FunctionStatistics, VariadicOverloadsAreNotTimed) {
  Call("every");
  EXPECT_EQ(Statistics(2).GetRuns(), 0u);
}

TEST_F(FunctionStatistics, TheCountsOfEndedThreadsStayAndTheirShardsServeNewThreads) {
  for (int round = 1; round <= 3; ++round) {
    std::thread([this] {
      for (int i = 0; i < 10; ++i) Call("take", 1);
    }).join();
    EXPECT_EQ(Statistics(0).GetRuns(), 10u * round);
  }
}

TEST_F(FunctionStatistics, AResetStartsEveryCountAfresh) {
  Call("take", 4);
  std::thread([this] { Call("take", 9); }).join();
  registry_.ResetStatistics();
  EXPECT_EQ(Statistics(0).GetRuns(), 0u);
  EXPECT_DOUBLE_EQ(Statistics(0).GetSlowestRun(), GProfile::kNoRuns);
  Call("take", 1);
  GProfile& take = Statistics(0);
  EXPECT_EQ(take.GetRuns(), 1u);
  EXPECT_DOUBLE_EQ(take.GetSlowestRun(), 0.001);
}

}  // namespace
