/*
 * Checks the session page in both its forms: the sortable list of sessions and the details of one
 * session chosen by id. SetUp() creates a session for ann, one without a login and one for bob,
 * with 1, 0 and 2 requests, so that the expected orders differ by column. Session ids are known
 * only at run time, so expected rows are built from the session objects.
 */
#include "engine/core/sysinfo/lists/sessions_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/values/model/zen_item.h"
#include "tests/engine/core/sysinfo/lists/sysinfo_page_fixture.h"

namespace {

class SysinfoSessionsPageTest : public SysinfoSessionPageTest {
 protected:
  void SetUp() override {
    StartWithIdentities();
    // The second argument sets the minutes until expiry: 5 later shows as 05m00s. Zero does not
    // mean expired, for the sessions of ann and bob sort as having more time left than the
    // anonymous one.
    ann_ = Manager().Create(Identities().Add(4, "ann"), 0, GStr("<img src=x>"));
    anonymous_ = Manager().Create(nullptr, 5, GStr("host-b"));
    bob_ = Manager().Create(Identities().Add(5, "bob"), 0, GStr("host-c"));
    ann_->CountRequest();
    bob_->CountRequest();
    bob_->CountRequest();
  }
  static std::string Row(const refptr<GSession>& session) {
    // The id inside the link makes the match unique to one session, whatever the other cells show.
    return "<tr><td><a href=\"/app/sysinfo/session?id=" + session->GetId() + "\">";
  }

  refptr<GSession> ann_;
  refptr<GSession> anonymous_;
  refptr<GSession> bob_;
};

TEST_F(SysinfoSessionsPageTest, ListsEverySessionWithItsFactsEscaped) {
  Manager().Destroy(anonymous_->GetId().c_str());  // listed until the collection removes it
  const Page page = Show(ShowSessionsPage, "/session");
  EXPECT_EQ(page.status, "200 OK");
  EXPECT_NE(page.Find("<title>Sysinfo: Sessions</title>"), std::string::npos);
  EXPECT_NE(page.Find("<h1><a href=\"/app/sysinfo\">Sysinfo</a>: Sessions</h1>"), std::string::npos);
  EXPECT_NE(page.Find("  Hash has 3 entries in "), std::string::npos);
  // Sessions created directly through the manager leave both counters at zero, although the hash
  // holds three entries.
  EXPECT_NE(page.Find("<pre>\nActive:    0\nPeak:      0\n</pre>\n"), std::string::npos);
  EXPECT_NE(page.Find(Row(ann_) + ann_->GetId() + "</a></td><td>ann</td><td>&lt;img src=x&gt;</td>"
                      "<td align=\"right\">1</td>"),
            std::string::npos);
  EXPECT_EQ(page.Find("<img"), std::string::npos);
  EXPECT_NE(page.Find(Row(anonymous_) + anonymous_->GetId() + "</a></td><td></td><td>host-b</td>"),
            std::string::npos);
  // No time has passed since the sessions were created, so the full five minutes of the anonymous
  // session are still left.
  EXPECT_NE(page.Find("<td align=\"right\">00s</td><td align=\"right\">05m00s</td></tr>"), std::string::npos);
  EXPECT_NE(page.Find("</table>\n<br>\n<hr></body></html>\n"), std::string::npos);
}

TEST_F(SysinfoSessionsPageTest, SortsByTheLettersOfTheSortOption) {
  std::vector<refptr<GSession>> by_id = {ann_, anonymous_, bob_};
  std::sort(by_id.begin(), by_id.end(), [](const refptr<GSession>& a, const refptr<GSession>& b) {
    return a->GetId() < b->GetId();
  });
  struct Case {
    const char* query;
    std::vector<refptr<GSession>> rows;
  };
  // Under "Tr" ann and bob tie on the time left and r puts 1 request before 2, while the anonymous
  // session with its five minutes comes last. In "lcxr" the first two letters find no difference
  // and x is skipped, which leaves r, the fourth letter, to decide.
  const Case cases[] = {
      {"sort=r", {anonymous_, ann_, bob_}},  // fewest requests first
      {"sort=R", {bob_, ann_, anonymous_}},
      {"sort=u", {anonymous_, ann_, bob_}},  // no login, "ann", "bob"
      {"sort=U", {bob_, ann_, anonymous_}},
      {"sort=h", {ann_, anonymous_, bob_}},  // '<' before 'h'
      {"sort=tr", {anonymous_, ann_, bob_}},  // five minutes left first
      {"sort=Tr", {ann_, bob_, anonymous_}},
      {"sort=i", {by_id[0], by_id[1], by_id[2]}},
      {"sort=I", {by_id[2], by_id[1], by_id[0]}},
      {"sort=lcxr", {anonymous_, ann_, bob_}},  // equal idle and creation times, unknown x
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows;
    for (const refptr<GSession>& session : c.rows) rows.push_back(Row(session));
    EXPECT_TRUE(Show(ShowSessionsPage, "/session", c.query).InOrder(rows)) << c.query;
  }
}

TEST_F(SysinfoSessionsPageTest, ANegativeTimeLeftShowsExpired) {
  // A lifetime of -1 minutes puts the expiry in the past from the start, so no clock has to be
  // moved.
  const refptr<GSession> lapsed = Manager().Create(nullptr, -1, GStr("h"));
  const Page page = Show(ShowSessionsPage, "/session");
  EXPECT_NE(page.Find("<td align=\"right\">*expired*</td></tr>"), std::string::npos);
}

TEST_F(SysinfoSessionsPageTest, AKnownIdShowsThatSessionWithItsScopeEscaped) {
  // Script markup as a value shows whether the scope listing escapes what it prints on the details
  // page as well.
  ZenItem note("<script>alert(1)</script>");
  ann_->Scope().SetVariable("note", &note, false);
  const Page page = Show(ShowSessionsPage, "/session", "id=" + ann_->GetId());
  EXPECT_EQ(page.status, "200 OK");
  const std::string id = ann_->GetId();
  EXPECT_NE(page.Find("<html><head><title>Sysinfo: Session " + id + "</title></head>\n<body bgcolor=\"#ffffff\">"
                      "<h1><a href=\"/app/sysinfo\">Sysinfo</a>: <a href=\"/app/sysinfo/session\">Session</a> " +
                      id + "</h1>\n<pre>\n"),
            std::string::npos);
  EXPECT_NE(page.Find("User:                ann\nHost:                &lt;img src=x&gt;\n"), std::string::npos);
  EXPECT_NE(page.Find(" ago)\nRequests:            1\n</pre>\n<h3>Session scope</h3>\n"), std::string::npos);
  EXPECT_NE(page.Find("  <li>note = <i>(string)</i>&lt;script&gt;alert(1)&lt;/script&gt;\n"), std::string::npos);
  EXPECT_EQ(page.Find("<script>"), std::string::npos);
  EXPECT_NE(page.Find("<hr></body></html>\n"), std::string::npos);
}

TEST_F(SysinfoSessionsPageTest, AnUnknownIdShowsTheList) {
  // An id that matches no session falls back to the list instead of giving an error page.
  const Page page = Show(ShowSessionsPage, "/session", "id=000000000000000");
  EXPECT_NE(page.Find("<title>Sysinfo: Sessions</title>"), std::string::npos);
  EXPECT_NE(page.Find(Row(bob_)), std::string::npos);
}

}  // namespace
