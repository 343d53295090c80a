/*
 * Runs timers against a fake clock and fake thread times and checks the figures a profile makes of
 * them. A GProfileTimer books one run when it is stopped or leaves its scope, along with what a
 * request's counters gained in between. Cache hits count as requests but not as runs, so they
 * leave the run times alone. Hash() turns the profile's figures into one line, which pins their
 * names, order and decimals together. The last test uses real threads without the fake clock.
 */
#include "engine/core/stats/gprofile.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/stats/gprofile_timer.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_thread_times.h"

namespace {

// The counters are open fields, so that a test can move them between a timer's start and its stop.
class FakeProfiledRequest : public ProfiledRequest {
 public:
  double GetDBWaitTime() const override { return db_wait; }
  uint32_t GetBytesGenerated() const override { return generated; }
  uint32_t GetBytesOutput() const override { return output; }

  double db_wait = 0;
  uint32_t generated = 0;
  uint32_t output = 0;
};

class GProfileTest : public ::testing::Test {
 protected:
  // Times one run of `ms` milliseconds on the clock.
  void Run(uint64_t ms, const ProfiledRequest* request = nullptr) {
    GProfileTimer timer(&profile_, request);
    clock_.AdvanceMs(ms);
  }
  std::string Hash() {
    std::string text;
    for (const ProfileFigure& figure : profile_.GetHash()) {
      // Each figure brings its own number of decimals, which the asterisk in the format takes as
      // an argument.
      text += GStr::Format("%s=%.*f ", figure.name, figure.decimals, figure.value).str();
    }
    return text;
  }

  FakeClock clock_;
  // Declared after clock_, so it is destroyed first and never refers to a clock that is gone.
  ScopedClock use_clock_{clock_};
  ScopedThreadTimes times_;
  GProfile profile_;
};

TEST_F(GProfileTest, ANewProfileHasNoHashAndNoRunTimes) {
  EXPECT_TRUE(profile_.GetHash().empty());
  EXPECT_EQ(profile_.GetRequests(), 0u);
  // -1 means no requests at all. Runs without any cache hit give 0 instead, as the next test
  // expects.
  EXPECT_EQ(profile_.GetCacheHitRatio(), -1);
  EXPECT_EQ(profile_.GetFastestRun(), GProfile::kNoRuns);
  EXPECT_EQ(profile_.GetAverageRun(), GProfile::kNoRuns);
  EXPECT_EQ(profile_.GetSlowestRun(), GProfile::kNoRuns);
  EXPECT_EQ(profile_.GetTotalTime(), 0);
  EXPECT_EQ(profile_.GetAverageDBWait(), 0);
  EXPECT_EQ(profile_.GetAverageKernelTime(), 0);
  EXPECT_EQ(profile_.GetAverageUserTime(), 0);
}

// And the processor times from the thread's: each run here uses 1 ms in
// the kernel and ms/2 in the program.
TEST_F(GProfileTest, RunTimesAreTakenFromTheMonotonicClock) {
  // Runs of 5, 0 and 4 ms give a total of 9 and an average of 3. The run of 0 ms must count as the
  // fastest and not be taken for a missing value.
  const struct {
    std::vector<uint64_t> runs_ms;
    double fastest, average, slowest, total;
  } cases[] = {
      {{2}, 2, 2, 2, 2},
      {{1, 3}, 1, 2, 3, 4},
      {{5, 0, 4}, 0, 3, 5, 9},
  };
  for (const auto& c : cases) {
    GProfile profile;
    for (uint64_t ms : c.runs_ms) {
      // The timer ends with each pass of the loop, after both clocks have moved, and so books one
      // run per entry.
      GProfileTimer timer(&profile, nullptr);
      clock_.AdvanceMs(ms);
      times_.Advance(1, static_cast<double>(ms) / 2);
    }
    EXPECT_EQ(profile.GetRuns(), c.runs_ms.size());
    EXPECT_DOUBLE_EQ(profile.GetFastestRun(), c.fastest);
    EXPECT_DOUBLE_EQ(profile.GetAverageRun(), c.average);
    EXPECT_DOUBLE_EQ(profile.GetSlowestRun(), c.slowest);
    EXPECT_DOUBLE_EQ(profile.GetTotalTime(), c.total);
    EXPECT_EQ(profile.GetCacheHitRatio(), 0);
    EXPECT_DOUBLE_EQ(profile.GetAverageUserTime(), c.average / 2);
    EXPECT_DOUBLE_EQ(profile.GetAverageKernelTime(), 1);
  }
}

TEST_F(GProfileTest, AnObjectServedOnlyFromTheClientsCache) {
  for (int i = 0; i < 3; ++i) profile_.AddCacheHit();
  EXPECT_EQ(profile_.GetCacheHitRatio(), 1);
  EXPECT_EQ(Hash(),
            "requests=3 cache_hits=3 generated=0 fastest_run=-0.00 average_run=-0.00 slowest_run=-0.00 "
            "average_db_wait=0.00 average_kernel_time=0.00 average_user_time=0.00 bytes_generated=0 bytes_output=0 "
            "total_time=0.000 ");
  // The text shows only -0.00 for the run times, so the exact marker is compared here; figure 3 is
  // fastest_run.
  EXPECT_EQ(profile_.GetHash()[3].value, GProfile::kNoRuns);
}

TEST_F(GProfileTest, ARequestAddsItsDatabaseWaitAndBytesOfTheRunOnly) {
  FakeProfiledRequest request;
  request.db_wait = 10;
  // Adding 1000 passes 4294967296 and leaves 704. Unsigned subtraction of the start value still
  // gives 1000.
  request.generated = 4294967000u;  // the request's counters may wrap during the run
  request.output = 100;
  {
    GProfileTimer timer(&profile_, &request);
    clock_.AdvanceMs(4);
    times_.Advance(0.5, 3);
    request.db_wait += 2.5;
    request.generated += 1000;
    request.output += 900;
    // Ends the run early. The destructor at the closing brace must not book it again, which the
    // single run and the total of 4 ms confirm.
    timer.Stop();
    request.output += 5000;  // after the run: not counted
  }
  // One run and one hit make two requests, hence the ratio of 0.5.
  profile_.AddCacheHit();
  EXPECT_EQ(Hash(),
            "requests=2 cache_hits=1 generated=1 fastest_run=4.00 average_run=4.00 slowest_run=4.00 "
            "average_db_wait=2.50 average_kernel_time=0.50 average_user_time=3.00 bytes_generated=1000 "
            "bytes_output=900 total_time=4.000 ");
  EXPECT_DOUBLE_EQ(profile_.GetCacheHitRatio(), 0.5);
}

TEST_F(GProfileTest, ATimerWithoutOwnerTimesNothing) {
  FakeProfiledRequest request;
  // Without a profile the timer must do nothing, even though it is given a request.
  GProfileTimer timer(nullptr, &request);
  timer.Stop();
  EXPECT_EQ(profile_.GetRequests(), 0u);
}

TEST_F(GProfileTest, ByteCountsGoBeyondFourGigabytes) {
  // Each amount fits in 32 bits, but the sums of 6000000000 and 4500000000 do not, so the totals
  // must be wider.
  for (int i = 0; i < 3; ++i) profile_.AddBytes(2000000000u, 1500000000u);
  EXPECT_EQ(profile_.GetBytesGenerated(), 6000000000u);
  EXPECT_EQ(profile_.GetBytesOutput(), 4500000000u);
}

TEST_F(GProfileTest, DetailsAreReplaced) {
  profile_.SetDetails("first");
  profile_.SetDetails("second");
  EXPECT_EQ(profile_.GetDetails(), "second");
}

TEST(GProfileThreads, RunsOfManyThreadsAreAllCounted) {
  GProfile profile;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        GProfileTimer timer(&profile, nullptr);
        // Called while the timer is alive, so hits and runs of the four threads mix. An update
        // lost between threads would leave a count below 4 * 1000.
        profile.AddCacheHit();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(profile.GetRuns(), 4000u);
  EXPECT_EQ(profile.GetCacheHits(), 4000u);
  // Real time passes here, so only the order of the three figures can be foretold.
  EXPECT_LE(profile.GetFastestRun(), profile.GetAverageRun());
  EXPECT_LE(profile.GetAverageRun(), profile.GetSlowestRun());
}

}  // namespace
