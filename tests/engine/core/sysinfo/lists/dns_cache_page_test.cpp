/*
 * Checks the page that lists the DNS cache: its rows, escaping, sort option, header links and
 * flush. SetUp() adds two names to the shared cache beside the localhost seed, and the tests then
 * render the page through Show() and search the HTML it wrote. The expected entry counts hold when
 * the cache has just the seed before SetUp() adds to it.
 */
#include "engine/core/sysinfo/lists/dns_cache_page.h"

#include <gtest/gtest.h>

#include "engine/foundation/network/dns_cache.h"
#include "tests/engine/core/sysinfo/lists/sysinfo_page_fixture.h"

namespace {

class SysinfoDnsPageTest : public SysinfoPageTest {
 protected:
  void SetUp() override {
    StartWith();
    // Found with the background flag: kept as classified, no look-up made.
    TheDNSCache().Find("10.1.2.3", true);
    // Not a numeric address, so it is kept as a host name without an address, and its markup gives
    // the escaping checks something to find.
    TheDNSCache().Find("<b>evil</b>", true);
  }
  // The opening row tag ties a match to the key cell; "localhost", for one, also stands in the
  // name cell of its row.
  static std::string Row(const std::string& key) { return "<tr><td>" + key + "</td>"; }
};

TEST_F(SysinfoDnsPageTest, ListsEachEntryOnceWithItsFactsEscaped) {
  const Page page = Show(ShowDnsCachePage, "/dns");
  EXPECT_EQ(page.status, "200 OK");
  EXPECT_NE(page.Find("<title>Sysinfo: DNS Cache</title>"), std::string::npos);
  EXPECT_NE(page.Find("<h1><a href=\"/app/sysinfo\">Sysinfo</a>: DNS Cache</h1>"), std::string::npos);
  EXPECT_NE(page.Find("  Hash has 4 entries in "), std::string::npos);  // the seed stands under two keys
  EXPECT_NE(page.Find("(<a href=\"/app/sysinfo/dns?flush=true\">Flush cache now!</a>)<br>\n"), std::string::npos);
  EXPECT_NE(page.Find("<tr><td>localhost</td><td>localhost</td><td>127.0.0.1</td><td align=\"right\">-</td></tr>"),
            std::string::npos);
  // The second key of the seed gets no row of its own, although the entry count above includes it.
  EXPECT_EQ(page.Find(Row("127.0.0.1")), std::string::npos);
  EXPECT_NE(page.Find("<tr><td>10.1.2.3</td><td></td><td>10.1.2.3</td><td align=\"right\">"), std::string::npos);
  EXPECT_NE(page.Find(Row("&lt;b&gt;evil&lt;/b&gt;") + "<td>&lt;b&gt;evil&lt;/b&gt;</td>"), std::string::npos);
  EXPECT_EQ(page.Find("<b>evil"), std::string::npos);
  EXPECT_NE(page.Find("</table>\n<br>\n<hr></body></html>\n"), std::string::npos);
}

TEST_F(SysinfoDnsPageTest, SortsByTheLettersOfTheSortOption) {
  const std::string evil = Row("&lt;b&gt;evil&lt;/b&gt;");
  const std::string numeric = Row("10.1.2.3");
  const std::string seed = Row("localhost");
  struct Case {
    const char* query;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"", {numeric, evil, seed}},  // by key
      {"sort=k", {numeric, evil, seed}},
      {"sort=K", {seed, evil, numeric}},
      {"sort=h", {numeric, evil, seed}},      // the address has no name yet
      {"sort=i", {evil, numeric, seed}},      // 0, 10.1.2.3, 127.0.0.1
      {"sort=I", {seed, numeric, evil}},
      {"sort=tk", {seed, numeric, evil}},     // never expiring first
      {"sort=Tk", {numeric, evil, seed}},     // the longest-living first
      {"sort=xyzk", {numeric, evil, seed}},   // unknown letters are skipped
      {"sort=kkkkK", {numeric, evil, seed}},  // four letters count
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Show(ShowDnsCachePage, "/dns", c.query).InOrder(c.rows)) << c.query;
  }
}

TEST_F(SysinfoDnsPageTest, HeaderLinksFlipTheCurrentColumn) {
  // The leading column h gets a bold link that flips it to H, while the Key link puts its own
  // letter before the current ones: k + hk.
  const Page page = Show(ShowDnsCachePage, "/dns", "sort=hk");
  EXPECT_NE(page.Find("<tr><th><a href=\"?sort=khk\">Key</a></th><th><a href=\"?sort=Hk\"><b>Hostname</b></a></th>"),
            std::string::npos);
}

TEST_F(SysinfoDnsPageTest, FlushTrueEmptiesTheCacheBeforeListing) {
  // The value is accepted in upper case too. The seed survives the flush under both its keys, so 4
  // entries become 2.
  const Page page = Show(ShowDnsCachePage, "/dns", "flush=TRUE");
  EXPECT_EQ(page.Find("10.1.2.3"), std::string::npos);
  EXPECT_NE(page.Find(Row("localhost")), std::string::npos);
  EXPECT_NE(page.Find("  Hash has 2 entries in "), std::string::npos);
  EXPECT_EQ(TheDNSCache().Size(), 2u);
}

}  // namespace
