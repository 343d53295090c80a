// The main road: an unhealthy application's answer, the empty path, and the
// hand-over to the action handler.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/core/request/main_road_fixture.h"

namespace {

using MainRoadAnswers = MainRoadTest;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(MainRoadAnswers, AHaltedApplicationTellsWhyOnlyToSysinfoClients) {
  StartRoad();
  // The reason holds markup so that the page for inside clients can be seen to escape it.
  global_->SetUnhealthy("Halted: <secret> path");
  const Answer inside = Get("/page", "127.0.0.1");
  EXPECT_EQ(inside.status, "500 Application Error");
  EXPECT_TRUE(Has(inside.body, "<h1>Application Halted!</h1>\n<b><pre>\nHalted: &lt;secret&gt; path")) << inside.body;
  EXPECT_EQ(inside.result, HSE_STATUS_SUCCESS);

  const Answer outside = Get("/page", "192.0.2.9");
  EXPECT_EQ(outside.status, "500 Application Error");
  EXPECT_FALSE(Has(outside.body, "secret")) << outside.body;
  EXPECT_TRUE(Has(outside.body, "<h1>Application Error</h1>")) << outside.body;
}

TEST_F(MainRoadAnswers, SysinfoPathsGoToTheActionHandlersSysinfoView) {
  StartRoad();
  // The sysinfo view must answer both before and after the halt, so it can still be used to look
  // into a halted application.
  for (const bool halted : {false, true}) {
    if (halted) global_->SetUnhealthy("Halted");
    EXPECT_EQ(Get("/sysinfo/threads").body, "sysinfo /sysinfo/threads") << "halted " << halted;
    // The test action raises H015 for a path ending in "/fail"; only the number of the status is
    // compared, not its text.
    EXPECT_EQ(Get("/sysinfo/fail").status.substr(0, 3), "404") << "its exceptions get their pages";
  }
}

TEST_F(MainRoadAnswers, AnEmptyPathIsSentToTheIndexPage) {
  StartRoad();
  // The host is built by hand because Get() returns no response headers, and the Location header
  // is needed here.
  EcbTestHost host("GET", "");
  host.SetVariable("URL", "/app");
  // A redirect closes the connection.
  EXPECT_EQ(global_->ProcessRequest(host.ecb()), HSE_STATUS_SUCCESS);
  ASSERT_FALSE(host.HeaderSends().empty());
  EXPECT_EQ(host.HeaderSends().back().status, "302 Moved");
  EXPECT_TRUE(Has(host.HeaderSends().back().headers, "Location: /app/index.zml")) << host.HeaderSends().back().headers;
}

TEST_F(MainRoadAnswers, ThePageAnswersAndTheConnectionStays) {
  StartRoad();
  const Answer answer = Get("/page");
  EXPECT_EQ(answer.status, "200 OK");
  EXPECT_EQ(answer.body, "the page");
  EXPECT_EQ(answer.result, HSE_STATUS_SUCCESS_AND_KEEP_CONN);
}

TEST_F(MainRoadAnswers, ClientDisconnectsAreIgnoredForAnyNumberFromZeroUp) {
  struct Case {
    const char* value;  // null: unset
    bool ignored;
  };
  // Text that is no number counts like zero, so "abc" turns the setting on; only a negative value
  // or an unset parameter leaves it off.
  const Case cases[] = {{nullptr, false}, {"0", true}, {"5", true}, {"abc", true}, {"-1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    std::map<std::string, std::string> params;
    if (c.value) params["ignore_client_disconnect"] = c.value;
    // Each case starts a new application with a new TestAction, whose flag begins as false, so a
    // true left by an earlier case can't be mistaken for this one's result.
    StartRoad(params);
    Get("/observe");
    EXPECT_EQ(action().IgnoringDisconnect(), c.ignored);
  }
}

}  // namespace

namespace {

TEST_F(MainRoadAnswers, WithoutAnActionHandlerEveryPathIsNotFound) {
  // StartWith is used in place of StartRoad, so no TestAction is installed to answer the path.
  StartWith();
  EcbTestHost host("GET", "/<b>x");
  global_->ProcessRequest(host.ecb());
  ASSERT_FALSE(host.HeaderSends().empty());
  EXPECT_EQ(host.HeaderSends().back().status, "404 Not Found");
  // The page repeats the requested path, so its markup must arrive escaped; the next check makes
  // sure the raw form is absent as well.
  EXPECT_TRUE(Has(host.Written(), "&lt;b&gt;x")) << host.Written();
  EXPECT_FALSE(Has(host.Written(), "<b>x")) << host.Written();
}

}  // namespace
