/*
 * Checks the page for rate entries, which works in two steps: without a context it lists the
 * contexts as links, and with one it shows a sortable table of the entries in it. SetUp() creates
 * three entries under "web" and one whose context and name hold markup. The tests follow that
 * context from its link to its table and compare row orders in "web".
 */
#include "engine/core/sysinfo/lists/rates_page.h"

#include <gtest/gtest.h>

#include "engine/core/global/gglobal.h"
#include "engine/core/stats/rates.h"
#include "tests/engine/core/sysinfo/lists/sysinfo_page_fixture.h"

namespace {

class SysinfoRatesPageTest : public SysinfoPageTest {
 protected:
  void SetUp() override {
    Rates& rates = StartWith().GetRates();
    rates.GetEntry("web", "a", 60, 1, true);
    rates.GetEntry("web", "b", 60, 3, true);
    rates.GetEntry("web", "c", 300, 2, true);
    rates.GetEntry("<i>x&y</i>", "<b>n</b>", 10, 1, true);
  }
  static std::string Row(const std::string& name) { return "<tr><td>" + name + "</td>"; }
};

TEST_F(SysinfoRatesPageTest, ListsTheContextsAsLinksWithoutATable) {
  const Page page = Show(ShowRatesPage, "/rates");
  EXPECT_EQ(page.status, "200 OK");
  EXPECT_NE(page.Find("<title>Sysinfo: Avgrate Entries</title>"), std::string::npos);
  EXPECT_NE(page.Find("<h1><a href=\"/app/sysinfo\">Sysinfo</a>: Rate Entries</h1>"), std::string::npos);
  EXPECT_NE(page.Find("Contexts:<br>\n"), std::string::npos);
  EXPECT_NE(page.Find("- <a href=\"?context=web\">web</a><br>\n"), std::string::npos);
  // The context is escaped twice over, by the rules of each place: percent-encoded in the link,
  // where a bare & would end the parameter, and as HTML entities in the visible text.
  EXPECT_NE(page.Find("- <a href=\"?context=%3Ci%3Ex%26y%3C%2Fi%3E\">&lt;i&gt;x&amp;y&lt;/i&gt;</a><br>\n"),
            std::string::npos);
  EXPECT_EQ(page.Find("<table"), std::string::npos);
  EXPECT_NE(page.Find("<br>\n<hr></body></html>\n"), std::string::npos);
}

TEST_F(SysinfoRatesPageTest, ShowsTheEntriesOfTheChosenContextEscaped) {
  const Page page = Show(ShowRatesPage, "/rates", "context=%3Ci%3Ex%26y%3C%2Fi%3E");
  EXPECT_NE(page.Find("Showing entries for context <b>&lt;i&gt;x&amp;y&lt;/i&gt;</b><br><br>"), std::string::npos);
  // The header link has to carry the context along, or a click on it would lead back to the list
  // of contexts. The n stands before r, the sort used when none is asked for.
  EXPECT_NE(page.Find("<a href=\"?sort=nr&context=%3Ci%3Ex%26y%3C%2Fi%3E\">Name</a>"), std::string::npos);
  EXPECT_NE(page.Find(Row("&lt;b&gt;n&lt;/b&gt;") + "<td align=\"right\">10</td><td align=\"right\">"),
            std::string::npos);
  EXPECT_EQ(page.Find("<b>n</b>"), std::string::npos);
  EXPECT_EQ(page.Find(Row("a")), std::string::npos);
}

TEST_F(SysinfoRatesPageTest, SortsTheRowsByTheSortOption) {
  struct Case {
    const char* query;
    std::vector<std::string> rows;
  };
  // The rate order b, c, a follows the figures 3, 2, 1 passed in SetUp(), not divided by the
  // period: 2 in 300 ranks above 1 in 60. Lower-case r and p put the largest first, while
  // lower-case n runs from A to Z; a and b share the period 60, so n orders them.
  const Case cases[] = {
      {"context=web", {Row("b"), Row("c"), Row("a")}},  // the largest rate first
      {"context=web&sort=R", {Row("a"), Row("c"), Row("b")}},
      {"context=web&sort=n", {Row("a"), Row("b"), Row("c")}},
      {"context=web&sort=N", {Row("c"), Row("b"), Row("a")}},
      {"context=web&sort=pn", {Row("c"), Row("a"), Row("b")}},  // the longest period first
      {"context=web&sort=Pn", {Row("a"), Row("b"), Row("c")}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Show(ShowRatesPage, "/rates", c.query).InOrder(c.rows)) << c.query;
  }
}

}  // namespace
