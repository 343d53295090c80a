// The cache's pages for a request of a started application: the overview's
// body ("Sysinfo: Server Cache") and one object's page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/request/ghttp_request.h"
#include "engine/objects/cache/engine_cache.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"
#include "tests/engine/core/request/request_test_fixture.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/fakes/scoped_time_zone.h"

namespace {

// Plays one web request against a cache of its own. The members are built from top to bottom and
// destroyed in reverse, so the time zone and the environment are in place before the cache and
// outlast it.
class ObjectCachePageTest : public RequestTest {
 protected:
  void SetUp() override {
    environment_.source = dir_ / "src";
    StartWith();
  }

  // What `show` gives for a GET of /app/sysinfo/cache.txt?<query>.
  template <class Show>
  std::string Page(const std::string& query, Show show) {
    EcbTestHost host("GET", "/sysinfo/cache.txt", query);
    host.SetVariable("URL", "/app");
    host.SetVariable("REMOTE_ADDR", "127.0.0.1");
    refptr<GHttpRequest> request = NewRequest(host);
    refptr<GScope> input = new GScope("input");
    request->ParseQuery(input.get(), query.c_str());
    // The guard keeps the query's variables on the request's scope stack while `show` runs. The
    // result is turned into a std::string before the guard, the scope and the request are
    // destroyed.
    GScopeGuard pushed(request->GetScopeStack(), input.get());
    return show(*request).str();
  }
  std::string Overview(const std::string& query, const char* mode = nullptr) {
    return Page(query, [&](GHttpRequest& request) { return cache_.Display(request, mode); });
  }
  refptr<CachedObject> Add(const char* name) {
    // The lookup also validates the object, so it comes back not dirty and with one refresh
    // counted. The returned pointer takes its own reference before the lookup's temporary one
    // goes.
    return dynamic_cast<CachedObject*>(cache_.GetObj(name, &CachedObject::Create).get());
  }
  void Advance(int64_t seconds) { clock_.AdvanceMs(static_cast<uint64_t>(seconds) * 1000); }

  // Both arguments go in as they are: the caller percent-encodes the name for the address and
  // escapes it for HTML in the text. Dots are encoded too, so /a.zml becomes %2Fa%2Ezml.
  static std::string Link(const std::string& encoded, const std::string& shown) {
    return "<a href=\"/app/sysinfo/cache.txt?object=" + encoded + "\">" + shown + "</a>";
  }
  // The search starts at the top of the page for each text, so a text is judged by its first
  // occurrence. Pass whole links rather than bare names, which could turn up earlier in other
  // text.
  static bool InOrder(const std::string& page, const std::vector<std::string>& texts) {
    size_t last = 0;
    for (const std::string& text : texts) {
      const size_t at = page.find(text);
      if (at == std::string::npos || at < last) return false;
      last = at;
    }
    return true;
  }
  static bool Has(const std::string& page, const std::string& text) { return page.find(text) != std::string::npos; }

  // The pages show times in local time: the texts below are UTC's.
  ScopedTimeZone utc_{"UTC"};
  TestCacheEnvironment environment_;
  ScopedCacheEnvironment use_environment_{environment_};
  EngineCache cache_;
};

TEST_F(ObjectCachePageTest, RowsFollowTheSortLetters) {
  refptr<CachedObject> b = Add("/b");
  refptr<CachedObject> a = Add("/A");
  refptr<CachedObject> c = Add("/c");
  for (int i = 0; i < 2; ++i) {  // refreshes: /A 1, /b 3, /c 3
    for (CachedObject* object : {b.get(), c.get()}) {
      // Adding counted the first refresh; each round dirties the object and validates it again, so
      // two rounds give 1 + 2 = 3.
      object->SetDirty(false, false);
      object->Validate();
    }
  }
  const std::string A = Link("%2FA", "/A"), B = Link("%2Fb", "/b"), C = Link("%2Fc", "/c");
  struct Case {
    const char* query;
    std::vector<std::string> rows;
  };
  // A small letter sorts in the column's usual direction, a capital one in reverse, and later
  // letters break ties. With PN the fewest refreshes come first, so /A with 1 leads; /c and /b tie
  // at 3, and N puts /c before /b.
  const Case cases[] = {
      {"", {A, B, C}},          // by name, any case
      {"sort=N", {C, B, A}},    // Z to A
      {"sort=np", {A, B, C}},   // names differ: the refreshes never decide
      {"sort=pn", {B, C, A}},   // most refreshes first, then by name
      {"sort=PN", {A, C, B}},
      {"sort=xyzn", {A, B, C}},  // letters of no column are skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_TRUE(InOrder(Overview(c.query, "refresh"), c.rows));
  }
}

TEST_F(ObjectCachePageTest, TheNormalViewShowsEachObjectsStateWithItsNameEscaped) {
  refptr<CachedObject> odd = Add("<b>x");
  refptr<CachedObject> manual = Add("/manual");
  manual->SetCacheable(GCacheObj::kManual);
  manual->SetExpired(false);
  refptr<CachedObject> uncached = Add("/uncached");
  uncached->SetCacheable(GCacheObj::kNotCacheable);
  refptr<CachedObject> failed = Add("/failed");
  // Dirtying marks the object as expired as well, so together with the exception its state cell
  // reads D E! below.
  failed->SetDirty(false, false);
  failed->SetException(new GFatalExc(new GErrMsg('S', 30)));
  const std::string page = Overview("");

  // With position 0, rfind tries only the very start of the page, so this is a starts-with check.
  EXPECT_EQ(page.rfind("Hash has 4 entries in ", 0), 0u) << page;
  EXPECT_TRUE(Has(page, "Display mode: <b>normal</b>, <a href=\"/app/sysinfo/cache.txt?match=&show=prof\">profiling</a>, "
                        "<a href=\"/app/sysinfo/cache.txt?match=&show=refresh\">refreshes</a> <br>\n"));
  // The page is sorted by name from A to Z, so the Name link offers the reverse, N. The other
  // links put their own letter before the current one: tn sorts by type, then by name.
  EXPECT_TRUE(Has(page, "<tr><th>RC</th><th><a href=\"?sort=tn\">Type</a></th><th>D E</th>"
                        "<th><a href=\"?sort=N\"><b>Name</b></a></th><th><a href=\"?sort=mn\">Modified</a></th>"
                        "<th><a href=\"?sort=en\">Expires</a></th></tr>\n"))
      << page;
  const std::string cells = "<td style=\"white-space: pre; font-family: monospace;\">";
  // The count includes the test's own pointer beside the cache's, so dropping `odd` before the
  // page is made would change the 3. The four spaces are the state of an object with nothing to
  // report.
  EXPECT_TRUE(Has(page, "<tr><td align=\"right\">3</td><td>GCacheObj</td>" + cells + "    </td><td>" +
                            "<a href=\"/app/sysinfo/cache.txt?object=%3Cb%3Ex\">&lt;b&gt;x</a></td>"
                            "<td>2026-12-10 19:45:10</td><td></td></tr>\n"))
      << page;
  EXPECT_FALSE(Has(page, "<b>x")) << "no markup through a name";
  EXPECT_TRUE(Has(page, cells + "M E </td>")) << page;
  EXPECT_TRUE(Has(page, cells + "n/c </td>")) << page;
  EXPECT_TRUE(Has(page, cells + "D E!</td>")) << page;
  EXPECT_TRUE(page.ends_with("</table>\n<br>\n")) << "the caller closes the page";
}

TEST_F(ObjectCachePageTest, AFilterThatMatchesNothingShowsAnEmptyTable) {
  Add("/a.zml");
  // The filter decodes to a word in angle brackets. It has to come back escaped in the text and
  // percent-encoded in the links, and the sort links carry it along so that sorting again keeps
  // the filter.
  const std::string page = Overview("match=%3Cnothing%3E&sort=m");
  EXPECT_TRUE(Has(page, "<br/>Showing 0 entries matching '&lt;nothing&gt;'")) << page;
  EXPECT_TRUE(Has(page, "?match=%3Cnothing%3E&show=prof\">profiling</a>")) << page;
  EXPECT_TRUE(Has(page, "<a href=\"?sort=nm&match=%3Cnothing%3E\">Name</a>")) << page;
  EXPECT_FALSE(Has(page, "<tr><td")) << page;
}

TEST_F(ObjectCachePageTest, AMatchThatDoesNotCompileIsReportedAndFiltersNothing) {
  Add("/a.zml");
  Add("/b.xml");
  const std::string bad = Overview("match=(");
  EXPECT_TRUE(Has(bad, "[Error in match argument: missing closing parenthesis]\n\n")) << bad;
  EXPECT_FALSE(Has(bad, "Showing"));
  EXPECT_TRUE(Has(bad, Link("%2Fa%2Ezml", "/a.zml")) && Has(bad, Link("%2Fb%2Exml", "/b.xml")));

  // Decodes to \.xml$, with the dot escaped and the end anchored, so only /b.xml matches.
  const std::string good = Overview("match=%5C.xml%24");
  EXPECT_TRUE(Has(good, "Showing 1 entries matching '\\.xml$'")) << good;
  EXPECT_FALSE(Has(good, "a.zml"));
}

TEST_F(ObjectCachePageTest, TheProfilingAndRefreshViewsHaveTheirOwnColumns) {
  refptr<CachedObject> page_object = Add("/p.zml");
  const std::string profiling = Overview("", "PROFILE");
  EXPECT_TRUE(Has(profiling, "<b>profiling</b>"));
  EXPECT_TRUE(Has(profiling, "<tr><th><a href=\"?sort=N&show=prof\"><b>Name</b></a></th>"
                             "<th><a href=\"?sort=rn&show=prof\">Requests</a></th>"))
      << profiling;
  EXPECT_TRUE(Has(profiling, "<tr><td><a href=\"/app/sysinfo/cache.txt?object=%2Fp%2Ezml\">/p.zml</a></td>"));

  const std::string refreshes = Overview("sort=p", "refresh");
  EXPECT_TRUE(Has(refreshes, "<b>refreshes</b>, <br>\n"));
  EXPECT_TRUE(Has(refreshes, "<th><a href=\"?sort=P&show=refresh\"><b>Refresh</b></a></th>"
                             "<th><a href=\"?sort=qp&show=refresh\">Req/refr</a></th>"))
      << refreshes;
  EXPECT_TRUE(Has(refreshes, "/p.zml</a></td><td colspan=\"5\">&nbsp;</td></tr>\n")) << "one refresh: no figures";

  // A rate needs two refreshes. The second comes 600 s after the first, so the delta is 10 minutes
  // and 3600 / 600 gives 6.00 an hour.
  Advance(600);
  page_object->SetDirty(false, false);
  page_object->Validate();
  EXPECT_TRUE(Has(Overview("", "refresh"), "/p.zml</a></td><td align=\"right\">2</td><td>&nbsp;</td><td>&nbsp;</td>"
                                           "<td align=\"right\">6.00</td><td align=\"right\">10m00s</td></tr>\n"));
}

TEST_F(ObjectCachePageTest, AnObjectsPageShowsItsFactsItsUsesTheTreeOfItsUsersAndItsFailure) {
  refptr<CachedObject> table = Add("orders");
  refptr<CachedObject> list = Add("/list.zml");
  refptr<CachedObject> home = Add("/<home>.zml");
  // These three calls close a ring: orders is used by the list, the list by the home page, and the
  // home page by orders.
  list->Uses("orders", nullptr, nullptr);
  home->Uses("/list.zml", nullptr, nullptr);
  table->Uses("/<home>.zml", nullptr, nullptr);  // a cycle back to the table
  Advance(600);
  table->SetDirty(false, false);
  table->Validate();
  table->AddETag("\"<v1>\"");
  table->SetException(new GFatalExc(new GErrMsg('S', 30)));

  const std::string page = Page("", [&](GHttpRequest& request) { return table->Display(request); });
  EXPECT_EQ(page.rfind("<html><head><title>Sysinfo, Cache: orders</title>", 0), 0u) << page;
  EXPECT_TRUE(Has(page, "<h1><a href=\"/app/sysinfo\">Sysinfo</a>, <a href=\"/app/sysinfo/cache.txt\">Cache</a>: "
                        "orders</h1>\n<pre>\nCacheable:          true\nETags:              &#34;&lt;v1&gt;&#34;\n"))
      << page;
  EXPECT_TRUE(Has(page, "\nUses:\n  " + Link("%2F%3Chome%3E%2Ezml", "/&lt;home&gt;.zml") + "\n")) << page;
  // A direct user is indented by two spaces, a user of that user by four. The blank line right
  // after shows that orders is not entered again below the home page.
  EXPECT_TRUE(Has(page, "\nUsed by:\n  " + Link("%2Flist%2Ezml", "/list.zml") + "\n    " +
                            Link("%2F%3Chome%3E%2Ezml", "/&lt;home&gt;.zml") + "\n\n"))
      << "each user one level deeper, the cycle cut:\n"
      << page;
  EXPECT_TRUE(Has(page, "\nRefresh rate:\n\tRefresh count:              2\n")) << page;
  EXPECT_TRUE(Has(page, "\tRefreshes per hour:         6.00\n\tDelta time:             10m00s\n")) << page;
  // The clock starts at 19:45:10, and 600 s later it is 19:55:10, which is still the present time
  // when the page is made.
  EXPECT_TRUE(Has(page, "\tLast refresh:        2026-12-10 19:55:10 (00s ago)\n")) << page;
  const std::string heading = "### Exception 'GFatalExc' detected in object ###\n";
  // The heading ends in a line break, which the row of # signs above it must not count, hence the
  // size less one. Error number 30 is padded to three digits.
  EXPECT_TRUE(Has(page, std::string(heading.size() - 1, '#') + "\n" + heading + "Error S030: Relative path error\n")) << page;
  EXPECT_TRUE(Has(page, "###                 --END--                  ###\n")) << page;
  EXPECT_FALSE(Has(page, "Reload object now!")) << "reloading takes the page's POST form";
}

}  // namespace
