/*
 * Checks how run statistics are turned into table cells, plain text, column headers and a sort
 * order. Each test builds its own GProfile from cache hits and from runs timed by a fake clock, so
 * the expected figures are exact, and compares what the formatting functions return. The second
 * argument of FormatProfile() chooses the text form over the HTML one, and the third adds the
 * cache-hit columns.
 */
#include "engine/core/sysinfo/lists/profile_display.h"

#include <gtest/gtest.h>

#include "engine/core/stats/gprofile.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_thread_times.h"

namespace {

class SysinfoProfileDisplayTest : public ::testing::Test {
 protected:
  // Adds a run of exactly `ms` milliseconds of wall time and no processor
  // time: the thread's times are the test's (ScopedThreadTimes), not the
  // processor's, which a loaded machine makes anything.
  void AddRun(GProfile& profile, int64_t ms, double db_wait_ms = 0) {
    // The start must be read before the clock moves, because the profile measures the run from it.
    // The database wait is passed as a figure of its own and is not taken from the clock, so it
    // may exceed the run time.
    const int64_t start = clock_.MonotonicNanos();
    const platform::ThreadTimes times = platform::CurrentThreadTimes();
    clock_.AdvanceMs(static_cast<uint64_t>(ms));
    profile.AddRun(start, times, db_wait_ms);
  }

  FakeClock clock_{2026, 12, 13, 2, 0, 0};
  // Installs clock_ by reference, so it has to be declared after it and is destroyed first.
  ScopedClock use_{clock_};
  ScopedThreadTimes times_;
};

TEST_F(SysinfoProfileDisplayTest, ANewProfileShowsOneFillerCellAndNoText) {
  GProfile profile;
  // The filler spans the ten columns of the form with cache hits and also closes the row; the text
  // form has nothing to say about an unused profile.
  EXPECT_EQ(FormatProfile(profile, false, true), "<td colspan=\"10\">&nbsp;</td></tr>");
  EXPECT_EQ(FormatProfile(profile, true, true), "");
}

TEST_F(SysinfoProfileDisplayTest, CacheHitsAloneShowTheirShareAndAFiller) {
  GProfile profile;
  for (int i = 0; i < 3; ++i) profile.AddCacheHit();
  // Three hits and no run make 3 requests, a 100% share and 0 outputs; the filler then covers the
  // seven timing columns, 3 + 7 = 10. Without the cache-hit columns one cell and the same filler
  // remain, 1 + 7 = 8.
  EXPECT_EQ(FormatProfile(profile, false, true),
            "<td align=\"right\">3</td><td align=\"right\">100%</td><td align=\"right\">0</td>"
            "<td colspan=\"7\">&nbsp;</td>\n");
  EXPECT_EQ(FormatProfile(profile, false, false), "<td align=\"right\">3</td><td colspan=\"7\">&nbsp;</td>\n");
}

TEST_F(SysinfoProfileDisplayTest, RunsShowTheirTimesInBothForms) {
  GProfile profile;
  AddRun(profile, 2);
  profile.AddCacheHit();
  const std::string row = FormatProfile(profile, false, true).c_str();
  // One run and one hit count as 2 requests, hence the 50% share and 1 output. Finding the text at
  // position 0 with rfind(..., 0) means that the row begins with it.
  EXPECT_EQ(row.rfind("<td align=\"right\">2</td><td align=\"right\"> 50%</td><td align=\"right\">1</td>"
                      "<td align=\"right\" nowrap>2.00 ms</td><td align=\"right\" nowrap>2.00 ms</td>"
                      "<td align=\"right\" nowrap>2.00 ms</td><td align=\"right\" nowrap>0.00 ms</td>",
                      0),
            0u)
      << row;
  EXPECT_NE(row.find("<td align=\"right\" nowrap>0.002 s</td></tr>\n"), std::string::npos) << row;

  // 2048 bytes generated and 1024 sent give 2.00k, 1.00k and a ratio of 50%; 2k in 0.002 s is 1000
  // kbytes/sec.
  profile.AddBytes(2048, 1024);
  profile.SetDetails(GStr("tag lines\n"));
  const std::string text = FormatProfile(profile, true, true).c_str();
  EXPECT_EQ(text,
            "\nProfile data:\n"
            "\tRequests:                   2\n"
            "\tClient cache hits:         50%\n"
            "\tTimes generated:            1\n"
            "\tFastest run:                2.00 ms\n"
            "\tAverage run:                2.00 ms\n"
            "\tSlowest run:                2.00 ms\n"
            "\tAverage Kernel time:        0.00 ms\n"
            "\tAverage User time:          0.00 ms\n"
            "\tBytes generated:         2.00k\n"
            "\tBytes output:            1.00k\n"
            "\tOutput ratio:              50%\n"
            "\tGenerating speed:        1000kbytes/sec\n"  // 2048 bytes in 2 ms
            "\nLast ztag-level profiling data:\ntag lines\n");
  GProfile waited;
  AddRun(waited, 2, 3);
  EXPECT_NE(std::string(FormatProfile(waited, true, true).c_str()).find("\tAverage DB wait:            3.00 ms\n"),
            std::string::npos);
}

TEST_F(SysinfoProfileDisplayTest, HeadersNameTheColumnsAndSortLinksCarryTheQuery) {
  EXPECT_EQ(FormatProfileHeader(false, false),
            "<th>Requests</th><th>Fastest</th><th>Average</th><th>Slowest</th><th>DBWait</th><th>Kernel</th>"
            "<th>User</th><th>Total</th>");
  // The text form needs no header, since its lines carry their own labels.
  EXPECT_EQ(FormatProfileHeader(true, true), "");
  // Links put their column's letter before the current sort, r + zn, and end with the extra query
  // as given. The leading column z is flipped to Z instead of being repeated, and is shown bold.
  const std::string sortable = FormatProfileSortHeader("zn", "&x=1", true).c_str();
  EXPECT_EQ(sortable.rfind("<th><a href=\"?sort=rzn&x=1\">Requests</a></th><th><a href=\"?sort=hzn&x=1\">CHit</a></th>"
                           "<th><a href=\"?sort=ozn&x=1\">Output</a></th>",
                           0),
            0u);
  EXPECT_NE(sortable.find("<th><a href=\"?sort=wzn&x=1\">DB wait</a></th>"), std::string::npos);
  EXPECT_NE(sortable.find("<th><a href=\"?sort=Zn&x=1\"><b>Total</b></a></th></tr>\n"), std::string::npos);
}

TEST_F(SysinfoProfileDisplayTest, ColumnsCompareTheirFigures) {
  GProfile quick;
  GProfile slow;
  AddRun(quick, 1);
  AddRun(slow, 5);
  AddRun(slow, 5);
  // quick has 1 request and 1 ms in total, slow has 2 requests, 10 ms in total and an average of 5
  // ms. The result is negative, zero or positive in the manner of strcmp().
  EXPECT_LT(CompareProfileColumn(quick, slow, 'r'), 0);
  EXPECT_LT(CompareProfileColumn(quick, slow, 'z'), 0);
  EXPECT_GT(CompareProfileColumn(slow, quick, 'a'), 0);
  EXPECT_EQ(CompareProfileColumn(slow, slow, 'f'), 0);
  // An equal result for a foreign letter leaves the caller free to compare that column itself.
  EXPECT_EQ(CompareProfileColumn(quick, slow, 'n'), 0);  // not a statistics column
}

}  // namespace
