/*
 * Checks the page that lists the registered functions with their run statistics. SetUp() fills two
 * profiles with runs of known length by moving a fake clock and fake thread times, then registers
 * three signatures, two of them tied to those profiles. The tests render the page through Show()
 * and look for rows, their order and the escaping of signatures.
 */
#include "engine/core/sysinfo/lists/functions_page.h"

#include <gtest/gtest.h>

#include "engine/core/stats/gprofile.h"
#include "platform/time/clock.h"
#include "tests/engine/core/sysinfo/lists/sysinfo_page_fixture.h"
#include "tests/fakes/fake_function_registry.h"
#include "tests/fakes/fake_thread_times.h"

namespace {

class SysinfoFunctionsPageTest : public SysinfoPageTest {
 protected:
  void SetUp() override {
    StartWith();
    // The figures are chosen so that the columns disagree: number_ has more requests (2 against
    // 1), datetime_ the larger total (5 ms against 2 ms) and the slower run (5 ms against 1 ms).
    AddRun(number_, 1);
    AddRun(number_, 1);
    AddRun(datetime_, 5);
    const auto never = [](ZenItem&, ZenItem&) { return false; };
    registry_.Register("round", "ROUND(number)", never, &number_);
    registry_.Register("round", "ROUND(datetime,number)", never, &datetime_);
    // Registered without a profile, so its row shows a filler in place of figures and it sorts as
    // zero in the statistics columns.
    registry_.Register("odd", "ODD(<b>)", never);
  }
  // Adds a run of `ms` milliseconds, `ms` of them in the program.
  void AddRun(GProfile& profile, int64_t ms) {
    // Both starting points must be read before the fakes move, since the length of the run is what
    // passes between them and the AddRun() call on the profile.
    const int64_t start = platform::CurrentClock().MonotonicNanos();
    const platform::ThreadTimes start_times = platform::CurrentThreadTimes();
    clock_.AdvanceMs(static_cast<uint64_t>(ms));
    times_.Advance(0, static_cast<double>(ms));
    profile.AddRun(start, start_times);
  }
  static std::string Row(const std::string& signature) { return "<tr><td>" + signature + "</td>"; }

  ScopedThreadTimes times_;
  // The registry is given the addresses of these profiles; being declared before it, they are
  // destroyed after it.
  GProfile number_;
  GProfile datetime_;
  FakeFunctionRegistry registry_;
};

TEST_F(SysinfoFunctionsPageTest, ListsEveryOverloadWithItsStatistics) {
  const Page page = Show(ShowFunctionsPage, "/funcs");
  EXPECT_EQ(page.status, "200 OK");
  EXPECT_NE(page.Find("<title>Sysinfo: Registered Funtions</title>"), std::string::npos);
  // Three signatures under two names, "round" and "odd", give 3 entries in 2 buckets. Without a
  // sort option the Function column leads, so its link offers the reverse N and the other links
  // put their letter before n.
  EXPECT_NE(page.Find("<h1><a href=\"/app/sysinfo\">Sysinfo</a>: Registered Functions</h1>\n"
                      "  Hash has 3 entries in 2 buckets.\n<br><table cellspacing=\"0\" cellpadding=\"2\">\n"
                      "<tr><th><a href=\"?sort=N\"><b>Function</b></a></th><th><a href=\"?sort=rn\">Requests</a></th>"
                      "<th><a href=\"?sort=fn\">Fastest</a></th>"),
            std::string::npos);
  EXPECT_EQ(page.Find("CHit"), std::string::npos);
  EXPECT_NE(page.Find(Row("ROUND(number)") + "<td align=\"right\">2</td><td align=\"right\" nowrap>"),
            std::string::npos);
  EXPECT_NE(page.Find(Row("ODD(&lt;b&gt;)") + "<td colspan=\"10\">&nbsp;</td></tr>"), std::string::npos);
  EXPECT_EQ(page.Find("ODD(<b>"), std::string::npos);
  EXPECT_NE(page.Find("</table>\n<br>\n<hr></body></html>\n"), std::string::npos);
}

TEST_F(SysinfoFunctionsPageTest, SortsByTheLettersOfTheSortOption) {
  const std::string odd = Row("ODD(&lt;b&gt;)");
  const std::string datetime = Row("ROUND(datetime,number)");
  const std::string number = Row("ROUND(number)");
  struct Case {
    const char* query;
    std::vector<std::string> rows;
  };
  // Totals are 0, 2 and 5 ms for odd, number and datetime, so z lists them in that order; requests
  // are 0, 2 and 1, so r puts datetime before number. The unknown x is skipped and N decides.
  const Case cases[] = {
      {"", {odd, datetime, number}},  // signatures A to Z
      {"sort=N", {number, datetime, odd}},
      {"sort=z", {odd, number, datetime}},  // the smallest total first
      {"sort=Z", {datetime, number, odd}},
      {"sort=r", {odd, datetime, number}},  // the fewest requests first
      {"sort=Rn", {number, datetime, odd}},
      {"sort=s", {odd, number, datetime}},
      {"sort=xN", {number, datetime, odd}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Show(ShowFunctionsPage, "/funcs", c.query).InOrder(c.rows)) << c.query;
  }
}

TEST_F(SysinfoFunctionsPageTest, WithoutARegistryThePageIsEmpty) {
  // Takes away the registry that SetUp() filled; the page must then report zero entries and zero
  // buckets and write no rows.
  InstallFunctionRegistry(nullptr);
  const Page page = Show(ShowFunctionsPage, "/funcs");
  EXPECT_NE(page.Find("  Hash has 0 entries in 0 buckets.\n"), std::string::npos);
  EXPECT_EQ(page.Find("<tr><td>"), std::string::npos);
}

}  // namespace
