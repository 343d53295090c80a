/*
 * Drives FlushRRD against the real rrdtool: finished minutes go in through a FinishedBucketSource,
 * and the resulting database is read back with "info" and "fetch". Minutes come either from the
 * application object under a clock the test moves, or from a hand-made chain where exact end times
 * matter. A minute has to be over before it can be flushed, so tests using the application object
 * first record load, then advance the clock, then flush. The last two tests cover missing settings
 * and a program that hangs, where the minutes are still taken from the source.
 */
#include "engine/core/stats/rrd/rrd_database.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <utility>

#include "tests/engine/core/global/global_test_fixture.h"
#include "tests/engine/core/stats/rrd/rrd_test_tools.h"
#include "tests/engine/foundation/error_log_capture.h"
#include "tests/fakes/child_processes.h"

namespace {

// The clock starts at 19:45:10: the first minute ends at 19:46:00.
constexpr int64_t kFirstEnd = 1796931960;

// The application object's finished minutes, as the background thread takes them.
class GlobalMinutes : public FinishedBucketSource {
 public:
  // Keeps a reference, so the application object has to outlive this source.
  explicit GlobalMinutes(GGlobal& global) : global_(global) {}
  std::unique_ptr<StatsBucket> TakeFinishedBuckets() override { return global_.TakeFinishedBuckets(); }

 private:
  GGlobal& global_;
};

// Minutes made by hand, handed out once.
class HandMadeMinutes : public FinishedBucketSource {
 public:
  // Appends a finished minute ending at `end` with `requests` requests.
  void Add(int64_t end, int32_t requests) {
    // Follows the links themselves rather than the nodes, so the first minute goes into `chain_`
    // and later ones into the last `next` by the same code, and the order of the calls is kept.
    std::unique_ptr<StatsBucket>* tail = &chain_;
    while (*tail) tail = &(*tail)->next;
    *tail = std::make_unique<StatsBucket>();
    (*tail)->end = end;
    (*tail)->requests = requests;
    (*tail)->wall_ms = 10.0 * requests;
  }
  // Moving from a unique_ptr leaves it null, so a second call returns null and empty() tells
  // whether a flush has taken the chain.
  std::unique_ptr<StatsBucket> TakeFinishedBuckets() override { return std::move(chain_); }
  bool empty() const { return chain_ == nullptr; }

 private:
  std::unique_ptr<StatsBucket> chain_;
};

class RRDDatabaseTest : public GlobalTest {
 protected:
  RRDDatabaseTest() {
    tool_.program = GStr(RrdToolPath().c_str());
    tool_.log_directory = GStr(dir_.path().c_str());
  }
  // A fatal failure in SetUp keeps the test body from running, so a machine without rrdtool gives
  // this one message instead of a series of misleading ones.
  void SetUp() override { ASSERT_FALSE(tool_.program.IsEmpty()) << "rrdtool is not installed (scripts/install-deps.sh)"; }

  std::string database() const { return dir_ / "stats.rrd"; }

  RrdTool tool_;
};

// NaN compares unequal even to itself, so an expected NaN is checked with isnan. The size check
// comes first because the loop indexes both vectors; when it fails it leaves this helper, not the
// calling test.
void ExpectMinute(const std::vector<double>& row, const std::vector<double>& expected) {
  ASSERT_EQ(row.size(), expected.size());
  for (size_t i = 0; i < row.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(row[i])) << "value " << i << " is " << row[i];
    } else {
      EXPECT_NEAR(row[i], expected[i], 1e-9) << "value " << i;
    }
  }
}

TEST_F(RRDDatabaseTest, TheFirstFlushCreatesTheDatabaseWithItsSourcesAndArchives) {
  GlobalMinutes minutes(global_);
  global_.AddBucketRequest(false, true, 10, 0, 0);
  // From 19:45:10 to 19:46:10, ten seconds past the end of the first minute.
  clock_.AdvanceMs(60000);
  FlushRRD(tool_, minutes);

  const std::map<std::string, std::string> info = RrdInfo(database());
  EXPECT_EQ(info.at("step"), "60");
  const std::pair<const char*, const char*> sources[] = {
      {"requests", "ABSOLUTE"},   {"cache_hits", "ABSOLUTE"}, {"parsed_reqs", "ABSOLUTE"},
      {"concur_reqs", "GAUGE"},   {"queued_reqs", "GAUGE"},   {"walltime", "GAUGE"},
      {"kerneltime", "ABSOLUTE"}, {"usertime", "ABSOLUTE"},
  };
  for (const auto& [name, type] : sources) {
    // rrdtool prints keys such as ds[requests].type, with text values in quotes and numbers
    // without, hence the added quotes around the type.
    const std::string ds = std::string("ds[") + name + "].";
    EXPECT_EQ(info.at(ds + "type"), std::string("\"") + type + "\"") << name;
    EXPECT_EQ(info.at(ds + "minimal_heartbeat"), "300") << name;
    EXPECT_EQ(info.at(ds + "min"), "0.0000000000e+00") << name;
    EXPECT_EQ(info.at(ds + "max"), "NaN") << name;
  }
  EXPECT_EQ(info.count("ds[usertime].index"), 1u);
  // Indexes count from 0, so 7 is the eighth source.
  EXPECT_EQ(info.at("ds[usertime].index"), "7") << "eight sources";

  // Steps are minutes, so rows times steps gives the reach: 20160 x 1 and 2016 x 10 minutes are 14
  // days, 2160 x 60 are 90 days, and 1800 x 1440 are 1800 days. The order matters, as the loop
  // compares by archive index.
  const struct {
    const char* cf;
    int steps;
    int rows;
  } archives[] = {
      {"AVERAGE", 1, 20160},   {"AVERAGE", 10, 2016},  {"MIN", 10, 2016},      {"MAX", 10, 2016},
      {"AVERAGE", 60, 2160},   {"MIN", 60, 2160},      {"MAX", 60, 2160},      {"AVERAGE", 1440, 1800},
      {"MIN", 1440, 1800},     {"MAX", 1440, 1800},
  };
  for (size_t i = 0; i < std::size(archives); ++i) {
    const std::string rra = "rra[" + std::to_string(i) + "].";
    EXPECT_EQ(info.at(rra + "cf"), std::string("\"") + archives[i].cf + "\"") << i;
    EXPECT_EQ(info.at(rra + "pdp_per_row"), std::to_string(archives[i].steps)) << i;
    EXPECT_EQ(info.at(rra + "rows"), std::to_string(archives[i].rows)) << i;
    // The part of a row's minutes that may be unknown while the row still has a value. At 0.9999
    // one known minute out of 1440 is enough, since 1439/1440 is about 0.9993.
    EXPECT_EQ(info.at(rra + "xff"), "9.9990000000e-01") << i;
  }
  EXPECT_EQ(info.count("rra[10].cf"), 0u) << "ten archives";
  // The first minute was taken: the database starts a step before it.
  EXPECT_EQ(info.at("last_update"), std::to_string(kFirstEnd));
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(RRDDatabaseTest, EveryFinishedMinuteBecomesOneRowAndAQuietMinuteHasNoWallTime) {
  GlobalMinutes minutes(global_);
  // 19:45: two requests (one a cache hit, one a generated page), three
  // threads at the peak, two requests waiting for half a minute.
  StatsBucket* held = global_.OpenBucket();
  global_.UpdateLoad(3);
  global_.AddBucketRequest(true, false, 30, 6, 12);
  global_.AddBucketRequest(false, true, 90, 18, 24);
  global_.SetQueuedRequests(2);
  clock_.AdvanceMs(30000);
  global_.SetQueuedRequests(0);
  // Last use of the raw pointer: the flush below takes over ownership of the finished minutes.
  --held->open_requests;
  // 19:46: one thread busy, no request finished.
  clock_.AdvanceMs(30000);
  // It is now 19:46:10, so this load belongs to the second minute, whose peak is 1 and not the 3
  // of the minute before.
  global_.UpdateLoad(1);
  clock_.AdvanceMs(60000);
  FlushRRD(tool_, minutes);

  auto rows = RrdMinutes(database(), kFirstEnd - 60, kFirstEnd + 60);
  // Counts and processor times are kept per second.
  ExpectMinute(rows[kFirstEnd], {2 / 60.0, 1 / 60.0, 1 / 60.0, 3, 1.0, 60.0, 24 / 60.0, 36 / 60.0});
  // Without a finished request there is no mean wall time, so it is NaN, while the counts are true
  // zeros. In the row above the mean is (30 + 90) / 2 = 60, and the queue is 2 requests x 30 s /
  // 60 s = 1.0.
  ExpectMinute(rows[kFirstEnd + 60], {0, 0, 0, 1, 0, NAN, 0, 0});
  EXPECT_EQ(minutes.TakeFinishedBuckets(), nullptr) << "the minutes were taken";

  // 19:47, flushed a minute later: the database is only added to.
  global_.AddBucketRequest(false, true, 5, 0, 0);
  // To 19:48:10, which finishes the minute ending at kFirstEnd + 120.
  clock_.AdvanceMs(60000);
  FlushRRD(tool_, minutes);
  rows = RrdMinutes(database(), kFirstEnd - 60, kFirstEnd + 120);
  ExpectMinute(rows[kFirstEnd + 120], {1 / 60.0, 0, 1 / 60.0, 0, 0, 5.0, 0, 0});
  EXPECT_NEAR(rows[kFirstEnd][0], 2 / 60.0, 1e-9) << "the first minute is still there";
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(RRDDatabaseTest, AMinuteRrdtoolRefusesIsLoggedAndTheLaterOnesAreStillWritten) {
  HandMadeMinutes minutes;
  minutes.Add(kFirstEnd, 6);
  // Leaves the database's last update at kFirstEnd; rrdtool refuses an update that is not later
  // than that.
  FlushRRD(tool_, minutes);
  // The same minute again (a clock set back), then the next one.
  minutes.Add(kFirstEnd, 3);
  minutes.Add(kFirstEnd + 60, 12);
  FlushRRD(tool_, minutes);

  EXPECT_NE(ErrorLog().find("Cannot update RRD database: Exec of " + RrdToolPath() + " returned 1"), std::string::npos)
      << ErrorLog();
  auto rows = RrdMinutes(database(), kFirstEnd - 60, kFirstEnd + 60);
  // Still 6 / 60 = 0.1 and not 3 / 60 = 0.05: the refused minute changed nothing, and the minute
  // after it in the same chain was written.
  EXPECT_NEAR(rows[kFirstEnd][0], 6 / 60.0, 1e-9);
  EXPECT_NEAR(rows[kFirstEnd + 60][0], 12 / 60.0, 1e-9);
}

TEST_F(RRDDatabaseTest, WithoutProgramOrLogDirectoryTheMinutesAreDroppedQuietly) {
  // One setting is empty in each case, the other valid, so either one missing has to be enough to
  // stop the flush.
  const std::pair<GStr, GStr> settings[] = {{GStr(), tool_.log_directory}, {tool_.program, GStr()}};
  for (const auto& [program, log_directory] : settings) {
    HandMadeMinutes minutes;
    minutes.Add(kFirstEnd, 1);
    RrdTool tool;
    tool.program = program;
    tool.log_directory = log_directory;
    FlushRRD(tool, minutes);
    // The chain is taken even when nothing can be written; otherwise minutes would pile up in the
    // source.
    EXPECT_TRUE(minutes.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(database()));
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(RRDDatabaseTest, ACreationOverTheTimeLimitIsKilledAndLoggedAndItsMinutesDropped) {
  ErrorLogCapture spawn_log;
  TempDir bin;
  tool_.program = GStr(SleepingRrdTool(bin).c_str());
  tool_.create_seconds = 1;
  tool_.update_seconds = 1;
  HandMadeMinutes minutes;
  minutes.Add(kFirstEnd, 1);
  minutes.Add(kFirstEnd + 60, 1);
  FlushRRD(tool_, minutes);

  const std::string program = tool_.program.str();
  // Comparing the whole list proves the count: two minutes were waiting, yet the program was
  // started and killed once.
  EXPECT_EQ(spawn_log.lines(), std::vector<std::string>{"Timeout while exec of " + program + ": killing subprocess"})
      << "one time-out: without a database no update is tried";
  EXPECT_NE(ErrorLog().find("Cannot create RRD database: Exec of " + program + " timed out after 1 seconds"),
            std::string::npos)
      << ErrorLog();
  EXPECT_TRUE(minutes.empty());
  // The killed program has also been reaped, so no child process is left behind.
  EXPECT_TRUE(ChildProcesses().empty());
}

}  // namespace
