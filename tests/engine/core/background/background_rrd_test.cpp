// The collection pass writes the finished statistics minutes into the
// database that the instance's settings name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/core/background/background_test_fixture.h"
#include "tests/engine/core/stats/rrd/rrd_test_tools.h"

namespace {

TEST_F(BackgroundTest, TheCollectionPassWritesTheFinishedMinutesIntoTheRRDTheSettingsName) {
  ASSERT_FALSE(RrdToolPath().empty()) << "rrdtool is not installed (scripts/install-deps.sh)";
  Configure("\"rrdtool\"=\"" + RrdToolPath() + "\"\n");
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  BackgroundThread& bg = *Background();
  // End of the current minute, which is also the key of its row below: at second 130 this gives
  // 130 - 10 + 60 = 180.
  const int64_t minute_end = Now() - Now() % 60 + 60;
  global.AddBucketRequest(false, true, 40, 0, 0);
  global.AddBucketRequest(true, false, 20, 0, 0);

  // 61 seconds reach past the minute's end wherever in the minute the test began, and past the
  // first collection, due 60 seconds after the start.
  clock_.AdvanceMs(61000);
  ASSERT_NO_FATAL_FAILURE(RunPass(bg));
  const std::string database = (log_dir() / "stats.rrd").string();
  ASSERT_TRUE(std::filesystem::exists(database)) << EngineLog();
  const auto rows = RrdMinutes(database, minute_end - 60, minute_end);
  ASSERT_EQ(rows.count(minute_end), 1u);
  const std::vector<double>& row = rows.at(minute_end);
  ASSERT_EQ(row.size(), 8u);
  // Two requests over 60 seconds, one of them a cache hit; their wall times average (40 + 20) / 2
  // = 30.
  EXPECT_NEAR(row[0], 2 / 60.0, 1e-9) << "requests per second\n" << EngineLog();
  EXPECT_NEAR(row[1], 1 / 60.0, 1e-9) << "cache hits per second";
  EXPECT_NEAR(row[5], 30.0, 1e-9) << "wall time per request";
}

}  // namespace
