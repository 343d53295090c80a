#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/core/global/global_test_fixture.h"

namespace {

using BucketsTest = GlobalTest;

// The clock starts at 19:45:10: the first minute ends at 19:46:00.
constexpr int64_t kFirstEnd = 1796931960;

// A request's life as the request object leads it: it takes the bucket of its
// minute, and at its end counts itself in the running minute (not the one it
// holds) and lets go.
struct Step {
  enum Kind { kOpen, kClose, kAdvance, kTake } kind;
  char request = 0;   // kOpen, kClose
  int seconds = 0;    // kAdvance
  const char* taken = "";  // kTake: "<minute>:<requests>" of each bucket handed out
};

Step Open(char r) { return {Step::kOpen, r}; }
Step Close(char r) { return {Step::kClose, r}; }
Step Advance(int s) { return {Step::kAdvance, 0, s}; }
Step Take(const char* taken) { return {Step::kTake, 0, 0, taken}; }

TEST_F(BucketsTest, FinishedMinutesAreHandedOutOnlyWhenNoRequestHoldsThemOrAnEarlierOne) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } scenarios[] = {
      {"the running minute stays", {Open('a'), Close('a'), Take("")}},
      {"closed minutes go in order", {Open('a'), Close('a'), Advance(60), Open('b'), Close('b'), Advance(60),
                                      Take("0:1 1:1"), Take("")}},
      {"an open request holds back its minute and the later ones",
       {Open('a'), Advance(60), Open('b'), Close('b'), Advance(60), Take(""), Close('a'), Take("0:0 1:1")}},
      {"a request open in a later minute holds back from there",
       {Open('a'), Close('a'), Advance(60), Open('b'), Advance(60), Open('c'), Close('c'), Advance(60),
        Take("0:1"), Close('b'), Take("1:0 2:1")}},
      {"a quiet minute between makes no bucket",
       {Open('a'), Close('a'), Advance(150), Open('b'), Close('b'), Advance(60), Take("0:1 2:1")}},
  };
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    FakeClock clock(FakeClock::UtcMicros(2026, 12, 10, 19, 45, 10));
    ScopedClock use(clock);
    TestGlobal global;
    std::map<char, StatsBucket*> held;
    for (const Step& step : scenario.steps) {
      switch (step.kind) {
        case Step::kOpen:
          held[step.request] = global.OpenBucket();
          break;
        case Step::kClose:
          global.AddBucketRequest(false, true, 1, 0, 0);
          --held[step.request]->open_requests;
          break;
        case Step::kAdvance:
          clock.AdvanceMs(step.seconds * 1000);
          break;
        case Step::kTake: {
          std::string taken;
          for (auto bucket = global.TakeFinishedBuckets(); bucket; bucket = std::move(bucket->next)) {
            if (!taken.empty()) taken += " ";
            taken += std::to_string((bucket->end - kFirstEnd) / 60) + ":" + std::to_string(bucket->requests);
          }
          EXPECT_EQ(taken, step.taken);
          break;
        }
      }
    }
  }
}

TEST_F(BucketsTest, AMinuteCountsHitsParsedPagesTimesPeakAndQueue) {
  StatsBucket* held = global_.OpenBucket();
  global_.AddBucketRequest(true, false, 10, 1, 2);
  global_.AddBucketRequest(false, true, 30, 3, 4);
  global_.UpdateLoad(3);
  global_.UpdateLoad(1);
  global_.SetQueuedRequests(2);
  clock_.AdvanceMs(30000);
  global_.SetQueuedRequests(0);
  clock_.AdvanceMs(30000);
  // The next minute: a late request moves its processor time into its old
  // bucket, whichever minute that is.
  global_.OpenBucket();
  global_.AddBucketTimes(held, 5, 6);
  --held->open_requests;

  auto bucket = global_.TakeFinishedBuckets();
  ASSERT_NE(bucket, nullptr);
  EXPECT_EQ(bucket->requests, 2);
  EXPECT_EQ(bucket->cache_hits, 1);
  EXPECT_EQ(bucket->parsed, 1);
  EXPECT_DOUBLE_EQ(bucket->wall_ms, 40);
  EXPECT_DOUBLE_EQ(bucket->kernel_ms, 9);
  EXPECT_DOUBLE_EQ(bucket->user_ms, 12);
  EXPECT_EQ(bucket->peak, 3);
  EXPECT_DOUBLE_EQ(bucket->queue_minutes, 1.0);  // two waiting for half a minute
  EXPECT_EQ(bucket->next, nullptr);
}

TEST_F(BucketsTest, ANewMinuteStartsFromTheCountsOfTheMoment) {
  global_.AddActiveCount(4);
  global_.AddQueuedCount(3);
  StatsBucket* bucket = global_.OpenBucket();
  EXPECT_EQ(bucket->peak, 4);
  EXPECT_EQ(bucket->queued, 3);
  EXPECT_EQ(bucket->end, kFirstEnd);
  EXPECT_EQ(bucket->open_requests, 1);
  // Three requests waited the whole minute when it ends.
  clock_.AdvanceMs(50000);
  global_.OpenBucket();
  --bucket->open_requests;
  EXPECT_DOUBLE_EQ(global_.TakeFinishedBuckets()->queue_minutes, 2.5);
}

// The three load averages after adding `active_seconds` once `seconds` after
// the last addition, as the rate table computes them.
double Smoothed(double rate, double active_seconds, int period, double seconds) {
  const double t = seconds / period;
  return (1 - std::exp(-t)) * (active_seconds / period) / t + std::exp(-t) * rate;
}

TEST_F(BucketsTest, LoadAveragesFollowTheActiveSeconds) {
  const int periods[] = {60, 300, 1800};
  auto rate = [&](int period) {
    return global_.GetRates().GetEntry("sys::load", "requests", period, 0, false)->GetRate();
  };
  global_.UpdateLoad(2);  // nothing active before: no entries yet
  EXPECT_EQ(global_.GetRates().GetCount(), 0);

  clock_.AdvanceMs(60000);
  global_.UpdateLoad(2);  // two threads for 60 s: 120 active-seconds
  double expected[3];
  for (int i = 0; i < 3; ++i) {
    expected[i] = 120.0 / periods[i];
    EXPECT_NEAR(rate(periods[i]), expected[i], 1e-9) << periods[i];
  }
  EXPECT_NEAR(rate(60), 2.0, 1e-9);  // two active threads on average over the last minute

  clock_.AdvanceMs(60000);
  global_.UpdateLoad(0);
  for (int i = 0; i < 3; ++i) {
    expected[i] = Smoothed(expected[i], 120, periods[i], 60);
    EXPECT_NEAR(rate(periods[i]), expected[i], 1e-9) << periods[i];
  }

  // Idle (and a sleeping thread below zero) adds nothing: the rates only age.
  global_.AddActiveCount(-1);
  clock_.AdvanceMs(60000);
  global_.UpdateLoad(-1);
  clock_.AdvanceMs(60000);
  global_.UpdateLoad(0);
  EXPECT_NEAR(rate(60), Smoothed(expected[0], 0, 60, 120), 1e-9);
}

TEST_F(BucketsTest, ErrorLevelsAreCountedWithTheTimeOfTheirLastRequest) {
  global_.RefreshClock();
  const int64_t start = global_.GetClock();
  for (int level : {0, 3, 3, 4, 5, -1}) global_.CountErrorLevel(level);
  clock_.AdvanceMs(7000);
  global_.RefreshClock();
  global_.CountErrorLevel(3);
  const int64_t counts[] = {1, 0, 0, 3, 1};
  const int64_t times[] = {start, 0, 0, start + 7, start};
  for (int level = 0; level < 5; ++level) {
    EXPECT_EQ(global_.GetErrorLevelCount(level), counts[level]) << level;
    EXPECT_EQ(global_.GetErrorLevelTime(level), times[level]) << level;
  }
  EXPECT_EQ(global_.GetErrorLevelCount(5), 0);
}

}  // namespace
