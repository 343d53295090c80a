/*
 * Checks the path from an image name to a drawn graph. The first two tests compare the argument
 * vector built for rrdtool, with a fixed time and time zone so that titles are predictable, and
 * start no program. The fixture's tests then run DrawRrdGraph on a small real database, which
 * SetUp fills through FlushRRD. They expect either the PNG's bytes or an error text, including
 * when the program fails or exceeds its time limit.
 */
#include "engine/core/stats/rrd/rrd_graph.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/stats/rrd/rrd_database.h"
#include "engine/core/stats/rrd/rrd_graph_arguments.h"
#include "tests/engine/core/stats/rrd/rrd_test_tools.h"
#include "tests/engine/foundation/error_log_capture.h"
#include "tests/fakes/child_processes.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/scoped_time_zone.h"

namespace {

// 2026-12-10 19:45:10 UTC, 20:45 in Berlin.
const int64_t kNow = FakeClock::UtcMicros(2026, 12, 10, 19, 45, 10) / 1000000;

// A null return means the name was taken. A refused name fails the test but does not stop it.
RrdImage Image(const char* name) {
  RrdImage image;
  EXPECT_EQ(ParseRrdImageName(name, &image), nullptr) << name;
  return image;
}

std::vector<std::string> Texts(const std::vector<GStr>& argv) {
  std::vector<std::string> texts;
  for (const GStr& argument : argv) texts.push_back(argument.str());
  return texts;
}

TEST(RRDGraphTest, TheRequestsGraphIsOneArgumentVectorWithTheDirectoryEscaped) {
  ScopedTimeZone zone("Europe/Berlin");
  RrdTool tool;
  tool.program = "/usr/bin/rrdtool";
  tool.log_directory = "/var/log/str:ovane x";
  const std::string def = "DEF:%s=/var/log/str\\:ovane x/stats.rrd:";
  // The colon is escaped in the DEF arguments, where rrdtool splits at colons, but not in the
  // output file's path. The space needs no quoting because every argument is its own vector
  // element. The database holds rates per second, hence the factor 60 for a rate per minute.
  // Cached requests are taken out of the total and drawn below the axis: with 10 requests a
  // minute, 4 of them cached, the areas are 6 and -4.
  EXPECT_EQ(Texts(RrdGraphArguments(tool, Image("reqs-2h.png"), kNow)),
            (std::vector<std::string>{
                "/usr/bin/rrdtool", "graph", "/var/log/str:ovane x/reqs-2h.png", "--lazy",
                "--title=Requests 2026-12-10 18:45 - 2026-12-10 20:45", "--vertical-label=requests",
                "--imgformat=PNG", "--width=600", "--height=120", "--font", "TITLE:11:", "--font", "LEGEND:8:",
                "--color=BACK#e8e8f0", "--alt-y-grid", "-s", "-2h",
                "DEF:reqs=/var/log/str\\:ovane x/stats.rrd:requests:AVERAGE",
                "DEF:p=/var/log/str\\:ovane x/stats.rrd:parsed_reqs:AVERAGE",
                "DEF:c=/var/log/str\\:ovane x/stats.rrd:cache_hits:AVERAGE",
                "CDEF:reqs_t=reqs,c,-,60,*", "CDEF:p_t=p,60,*", "CDEF:c_t=c,60,*", "CDEF:cneg=0,c_t,-",
                "AREA:reqs_t#2060D0:Requests\\t", "GPRINT:reqs_t:AVERAGE:Avg\\:%7.1lf/min\\t",
                "GPRINT:reqs_t:MAX:Max\\:%7.1lf/min", "COMMENT:\\s", "COMMENT:\\s",
                "AREA:cneg#30E030:Cached\\t", "GPRINT:c_t:AVERAGE:Avg\\:%7.1lf/min\\t",
                "GPRINT:c_t:MAX:Max\\:%7.1lf/min", "COMMENT:\\s", "COMMENT:\\s",
                "AREA:p_t#F03050:Processed\\t", "GPRINT:p_t:AVERAGE:Avg\\:%7.1lf/min\\t",
                "GPRINT:p_t:MAX:Max\\:%7.1lf/min", "COMMENT:\\s", "COMMENT:\\s"}));
}

TEST(RRDGraphTest, TheSpanSetsTheTitlesDatesTheRateUnitAndTheTrendWindow) {
  ScopedTimeZone zone("Europe/Berlin");
  RrdTool tool;
  tool.program = "rrdtool";
  tool.log_directory = "/log";
  // Titles are in Berlin time: 26 hours before 20:45 on the 10th is 18:45 on the 9th. Longer spans
  // use a coarser rate unit and a wider trend window, 300 seconds for 26 hours but 21600 for 3
  // days. The CPU value turns milliseconds per second into percent, so 500 becomes 50, capped at
  // 200.
  const struct {
    const char* image;
    const char* title;
    const char* scaled;  // an argument that carries the span's scale
  } cases[] = {
      {"cpu-12h.png", "--title=CPU Usage 2026-12-10 08:45 - 2026-12-10 20:45", "CDEF:k=ktime,10,/,200,MIN"},
      {"queue-26h.png", "--title=Request Queue 2026-12-09 18:45 - 2026-12-10 20:45", "CDEF:ravg=cur,300,TREND"},
      {"queue-3d.png", "--title=Request Queue 2026-12-07 20:45 - 2026-12-10 20:45", "CDEF:ravg=cur,21600,TREND"},
      {"reqs-7d.png", "--title=Requests 2026-12-03 20:45 - 2026-12-10 20:45", "GPRINT:p_t:MAX:Max\\:%7.1lf/hour"},
      // Months of 30.44 days and years of 365.24 days, shown as dates.
      {"proc-3mon.png", "--title=Processing Duration 2026-09-10 - 2026-12-10", "CDEF:wavg=wlog,604800,TREND"},
      {"reqs-1y.png", "--title=Requests 2025-12-10 - 2026-12-10", "CDEF:reqs_t=reqs,c,-,86400,*"},
      {"reqs-3mon.png", "--title=Requests 2026-09-10 - 2026-12-10", "GPRINT:c_t:AVERAGE:Avg\\:%7.1lf/day\\t"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> argv = Texts(RrdGraphArguments(tool, Image(c.image), kNow));
    // The title follows the program, "graph", the file and --lazy, so an argument inserted before
    // it shifts this index.
    EXPECT_EQ(argv[4], c.title) << c.image;
    // Looks for a whole argument, not for a part of one.
    EXPECT_NE(std::find(argv.begin(), argv.end(), c.scaled), argv.end()) << c.image << ": " << c.scaled;
  }
}

// A database of two minutes in a log directory whose name needs escaping.
class RRDGraphDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(RrdToolPath().empty()) << "rrdtool is not installed (scripts/install-deps.sh)";
    // The colon and the space make the drawing tests depend on the escaping that the first test
    // checks as text.
    const std::string log = dir_ / "log: one";
    mkdir(log.c_str(), 0755);
    tool_.program = GStr(RrdToolPath().c_str());
    tool_.log_directory = GStr(log.c_str());
    struct TwoMinutes : FinishedBucketSource {
      std::unique_ptr<StatsBucket> TakeFinishedBuckets() override {
        auto first = std::make_unique<StatsBucket>();
        // Rounds down to a full minute and goes one further back: at 1000 the ends are 900 and
        // 960. Both are in the past, on rrdtool's 60-second step and in rising order, as updates
        // require.
        first->end = now_ - now_ % 60 - 60;
        first->requests = 4;
        first->wall_ms = 100;
        first->next = std::make_unique<StatsBucket>();
        first->next->end = first->end + 60;
        return first;
      }
      // Real time, because the graphs' spans, such as -2h, are counted by rrdtool from the
      // present. Reading it once gives both minutes the same base.
      int64_t now_ = platform::Now();
    } minutes;
    FlushRRD(tool_, minutes);
  }

  TempDir dir_;
  RrdTool tool_;
};

TEST_F(RRDGraphDrawingTest, EachGraphComesBackAsAPngFile) {
  for (const char* name : {"reqs-2h.png", "queue-26h.png", "proc-3mon.png", "cpu-12h.png"}) {
    const RrdPng png = DrawRrdGraph(tool_, Image(name), platform::Now());
    EXPECT_EQ(png.error.str(), "") << name;
    // The eight bytes every PNG file starts with.
    EXPECT_EQ(png.bytes.view().substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8)) << name;
    // The image also stays in the log directory under its own name, and the returned bytes are
    // that file's content.
    EXPECT_EQ(png.bytes.str(), ReadFile(tool_.log_directory.str() + "/" + name)) << name;
  }
}

TEST_F(RRDGraphDrawingTest, FailuresBecomeThePagesDescription) {
  // Works on a copy, so that `tool_` keeps its program for the cases below.
  RrdTool unset = tool_;
  unset.program.Empty();
  EXPECT_EQ(DrawRrdGraph(unset, Image("reqs-2h.png"), kNow).error.str(), "RRDtool or Log Dir missing!");

  RrdTool elsewhere = tool_;
  // The directory exists but holds no database, which gives a message of its own rather than
  // rrdtool's failure.
  elsewhere.log_directory = GStr((dir_ / "empty").c_str());
  mkdir(elsewhere.log_directory.c_str(), 0755);
  RrdPng png = DrawRrdGraph(elsewhere, Image("reqs-2h.png"), kNow);
  EXPECT_EQ(png.error.str(), kNoStatisticsYet) << "no database there yet";
  EXPECT_EQ(png.bytes.str(), "");

  // The temporary stream closes at the end of this statement, so the file is complete before
  // rrdtool reads it. A file is now present, so the failure comes from the program's exit status
  // of 1.
  std::ofstream(dir_ / "empty/stats.rrd") << "not a database";
  png = DrawRrdGraph(elsewhere, Image("reqs-2h.png"), kNow);
  EXPECT_EQ(png.error.str(), "Exec of " + RrdToolPath() + " returned 1");
  EXPECT_EQ(png.bytes.str(), "");
}

TEST_F(RRDGraphDrawingTest, AGraphOverTheTimeLimitIsKilledAndLogged) {
  ErrorLogCapture log;
  // Replaced after SetUp, which needs the real program to create the database. The script lies
  // beside the log directory, not in it.
  tool_.program = GStr(SleepingRrdTool(dir_).c_str());
  tool_.graph_seconds = 1;
  const std::string program = tool_.program.str();
  // The time-out is reported twice: as the error handed to the caller and as a line in the error
  // log.
  EXPECT_EQ(DrawRrdGraph(tool_, Image("cpu-12h.png"), kNow).error.str(),
            "Exec of " + program + " timed out after 1 seconds");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Timeout while exec of " + program + ": killing subprocess"});
  EXPECT_TRUE(ChildProcesses().empty());
}

}  // namespace
