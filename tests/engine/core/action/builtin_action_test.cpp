// The engine's own action handler: what method, path, session, identity and
// rights make of a request.
#include "engine/core/action/builtin_action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/core/action/actions_fixture.h"

namespace {

using ActionsDecision = ActionsTest;
using ActionsMethods = ActionsTest;
using ActionsPaths = ActionsTest;

TEST_F(ActionsDecision, SessionIdentityAndRightsDecideBetweenServingLoginAndRefusal) {
  StartActions();
  refptr<GSession> user = Manager().Create(ann_, 0, GStr("h"));
  refptr<GSession> anonymous = Manager().Create(nullptr, 0, GStr("h"));
  enum Who { kNobody, kUser, kAnonymous };
  struct Case {
    const char* path;
    Who who;
    bool rights;  // the application keeps rights (ann: R on /r, W on /w, N on /n)
    const char* status;
  } cases[] = {
      {"/page.zml", kNobody, false, "302 Moved"},
      {"/public/x.zml", kNobody, false, "200 OK"},
      {"/Public/x.zml", kNobody, false, "302 Moved"},
      {"/page.zml", kUser, false, "200 OK"},
      // A stored session without user passes the login; rights need a user.
      {"/page.zml", kAnonymous, false, "200 OK"},
      // From here on the application keeps rights.
      {"/public/x.zml", kNobody, true, "200 OK"},
      {"/r", kAnonymous, true, "403 Access Denied"},
      {"/r", kUser, true, "200 OK"},
      {"/w", kUser, true, "200 OK"},
      {"/n", kUser, true, "403 Access Denied"},
      {"/elsewhere", kUser, true, "403 Access Denied"},
  };
  PathRights* rights = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " who " + std::to_string(c.who) + (c.rights ? " with rights" : ""));
    if (c.rights && !rights) {
      rights = &KeepRights();
      rights->modes = {{{3, "/r"}, "DRR"}, {{3, "/w"}, "RRW"}, {{3, "/n"}, "RRN"}};
    }
    pages_.runs.clear();
    const std::string cookie = c.who == kUser ? CookieOf(*user) : c.who == kAnonymous ? CookieOf(*anonymous) : "";
    const Answer answer = Send("GET", c.path, cookie);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(pages_.runs, answer.status == "200 OK" ? std::vector<std::string>{c.path} : std::vector<std::string>{});
  }
}

TEST_F(ActionsDecision, TheLoginRedirectCarriesMethodAndTargetExactly) {
  StartActions();
  const Answer answer = Send("GET", "/shop/cart", "", "a=1");
  EXPECT_EQ(answer.status, "302 Moved");
  EXPECT_TRUE(Has(answer.headers, "Location: /app/public/login.zml?method=GET&target=%2Fshop%2Fcart%3Fa%3D1\r\n"))
      << answer.headers;
  EXPECT_TRUE(Has(answer.headers, "Expires: Thu, 01 Jan 1970 00:00:00 GMT\r\n")) << answer.headers;
  EXPECT_TRUE(Has(answer.body, "<a href=\"/app/public/login.zml?method=GET&amp;target=%2Fshop%2Fcart%3Fa%3D1\">"))
      << answer.body;
}

TEST_F(ActionsDecision, ASessionIdlePastItsTimeoutLogsInAgainNamingIt) {
  StartActions();
  refptr<GSession> session = Manager().Create(ann_, 5, GStr("h"));
  EXPECT_EQ(Send("GET", "/page.zml", CookieOf(*session)).status, "200 OK");
  clock_.AdvanceMs(6 * 60 * 1000);
  global_->RefreshClock();
  const Answer answer = Send("GET", "/page.zml", CookieOf(*session));
  EXPECT_EQ(answer.status, "302 Moved");
  EXPECT_TRUE(Has(answer.headers, "&timed_out_session=" + session->GetId() + "\r\n")) << answer.headers;
}

TEST_F(ActionsDecision, TheRightsCheckStoresTheResultingModeForThePage) {
  StartActions();
  KeepRights().modes = {{{3, "/w"}, "RRW"}};
  refptr<GSession> session = Manager().Create(ann_, 0, GStr("h"));
  struct Case {
    const char* path;
    bool served;
    const char* rights;
  } cases[] = {{"/w", true, "W"}, {"/other", false, "D"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EcbTestHost host("GET", c.path);
    refptr<GHttpRequest> request = RequestWith(host, CookieOf(*session));
    request->InitSession();
    BuiltinAction action;
    action.RunAction(*request, request->GetPathInfo());
    EXPECT_EQ(request->GetRights(), c.rights);
    EXPECT_EQ(request->GetOutput().GetStatusCode(), c.served ? 0 : 403);
    request->Completed();
  }
}

TEST_F(ActionsMethods, OtherMethodsGoToTheirComponentOrAreRefused) {
  components_->Add("http_put", false);
  components_->Add("http_propfind", true);
  StartActions();
  struct Case {
    const char* method;
    const char* status;
    const char* ran;  // the resource that served it, "" none
  } cases[] = {
      {"PUT", "200 OK", "http_put"},
      // The method is compared as sent but names its component in lower case.
      {"put", "200 OK", "http_put"},
      // Its component wants a login.
      {"PROPFIND", "302 Moved", ""},
      {"DELETE", "405 Method Not Allowed", ""},
      {"OPTIONS", "200 OK", ""},
      {"HEAD", "302 Moved", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    pages_.runs.clear();
    const Answer answer = Send(c.method, "/a");
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(pages_.runs, *c.ran ? std::vector<std::string>{c.ran} : std::vector<std::string>{});
  }
}

TEST_F(ActionsMethods, OptionsAndTheRefusalListTheirMethods) {
  StartActions();
  const Answer options = Send("OPTIONS", "/a");
  EXPECT_TRUE(Has(options.headers, "Public: OPTIONS, GET, HEAD, POST\r\nAllow: OPTIONS, GET, HEAD, POST\r\n"))
      << options.headers;
  EXPECT_EQ(options.body, "");
  const Answer refused = Send("DELETE", "/a");
  EXPECT_EQ(refused.status, "405 Method Not Allowed");
  EXPECT_TRUE(Has(refused.headers, "Allow: GET, PUT, POST, OPTIONS\r\n")) << refused.headers;
  EXPECT_TRUE(Has(refused.body, "The specified method <b>DELETE</b> is not allowed for the path <b>/a</b>"))
      << refused.body;
}

TEST_F(ActionsMethods, ARegistryThatFailedToLoadFailsEveryOtherMethod) {
  components_->load_failed = true;
  StartActions();
  const Answer failed = Send("PUT", "/a");
  EXPECT_EQ(failed.status.substr(0, 4), "500 ") << failed.status;
  // The client, not one of "sysinfo acl", is told the code; the log says why.
  EXPECT_TRUE(Has(failed.body, "C005 Invalid application data")) << failed.body;
  EXPECT_TRUE(Has(EngineLog(), "is invalid or corrupted")) << EngineLog();
  EXPECT_EQ(Send("GET", "/public/a").status, "200 OK");
}

TEST_F(ActionsPaths, PathsWithForbiddenCharactersOrDotNamesAreRefused) {
  struct Case {
    const char* path;
    bool refused;
  } cases[] = {
      {"/a/../b", true}, {"/a/.hidden", true}, {"/x%41", true},     {"/a<b>", true},
      {"a", true},       {"/a\tb", true},      {"/public/../x", true}, {"/a b/c-d_e.zml", false},
      {"/\xE5\xE4\xF6/\xC5\xC4\xD6", false}, {"/a.b/c..d", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A fresh application each time: repeated errors would slow the
    // requests down.
    StartActions();
    refptr<GSession> session = Manager().Create(ann_, 0, GStr("h"));
    pages_.runs.clear();
    const Answer answer = Send("GET", c.path, CookieOf(*session));
    EXPECT_EQ(answer.status, c.refused ? "403 Forbidden" : "200 OK") << answer.body;
    if (c.refused) {
      // The client, not one of "sysinfo acl", is told the code; the log says why.
      EXPECT_TRUE(Has(answer.body, "H025 403 Forbidden")) << answer.body;
      EXPECT_TRUE(Has(EngineLog(), "contains unacceptable characters")) << EngineLog();
      EXPECT_FALSE(Has(answer.body, "<b>")) << "the path is shown as text";
      EXPECT_TRUE(pages_.runs.empty());
    }
  }
}

TEST_F(ActionsPaths, APathNoResourceServesIsNotFound) {
  use_pages_.reset();  // no page layer: no path names a resource
  StartActions();
  const Answer answer = Send("GET", "/public/none.zml");
  EXPECT_EQ(answer.status, "404 Not Found");
  // The client, not one of "sysinfo acl", is told the code and its path.
  EXPECT_TRUE(Has(answer.body, "<p><strong>H015 404 Not Found</strong></p>\n<p>/public/none.zml</p>")) << answer.body;
}

}  // namespace
