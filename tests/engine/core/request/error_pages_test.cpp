// The answer to every kind of failure, through the whole road of a request.
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/time/gdatetime.h"
#include "tests/engine/core/request/main_road_fixture.h"
#include "tests/fakes/fake_clock.h"

namespace {

using ErrorPagesTest = MainRoadTest;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each path fails in its own way. The status line names the exception class, and the body must
// hold every "shown" part and none of the "hidden" ones. Text from an exception is escaped on the
// page, so "<script>" may only appear as &lt;script&gt;.
TEST_F(ErrorPagesTest, EachKindOfExceptionGetsItsPage) {
  StartRoad();
  struct Case {
    const char* path;
    const char* status;
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
  };
  const Case cases[] = {
      {"/page", "200 OK", {"the page"}, {"Application Error"}},
      {"/http404", "404 Not Found", {"<h1>404 Not Found</h1>"}, {"Application Error"}},
      {"/func",
       "500 Exception 'GFuncExc'",
       {"<!DOCTYPE html>\n<h1>Application Error!</h1>\n<p><strong>Exception 'GFuncExc':</strong></p>",
        "Syntax error in tag &lt;zif&gt; in file '/a.zml', line 3:<br>\n&lt;script&gt;x&lt;/script&gt;"},
       {"<script>"}},
      {"/std",
       "500 Exception 'std::runtime_error'",
       {"<strong>Exception 'std::runtime_error':</strong></p>\n&lt;std failure&gt;"},
       {"<std failure>"}},
      {"/cexception", "500 Exception 'CInvalidArgException'", {"bad length"}, {}},
      // The client went away: nothing is answered, and the completion
      // reports the missing status.
      {"/d035", "500 Unexpected statuscode", {}, {"Exception 'GFatalExc'"}},
  };
  // One started road serves all cases, so the log checked after the loop holds the reports of
  // every request.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Answer answer = Get(c.path);
    EXPECT_EQ(answer.status, c.status);
    for (const char* part : c.shown) EXPECT_TRUE(Has(answer.body, part)) << part << "\n" << answer.body;
    for (const char* part : c.hidden) EXPECT_FALSE(Has(answer.body, part)) << part << "\n" << answer.body;
  }
  // Engine exceptions were reported when raised; the others when answered.
  EXPECT_TRUE(Has(EngineLog(), "Error S006: Syntax Error\nSyntax error in tag &lt;zif&gt;")) << EngineLog();
  // The log keeps the message as it was raised, while the page has it as &lt;std failure&gt;.
  EXPECT_TRUE(Has(EngineLog(), "std::exception 'std::runtime_error':\n\t<std failure>")) << EngineLog();
}

// A client outside "sysinfo acl" learns what failed and where, never how:
// no class names, messages, server paths or posted text; the log keeps them.
TEST_F(ErrorPagesTest, AClientOutsideTheSysinfoAclGetsCodeTitleAndPath) {
  StartRoad();
  struct Case {
    const char* path;
    const char* status;
    std::vector<const char*> shown;
  };
  // The status line loses the class name as well and becomes a plain "500 Internal Server Error".
  // An engine exception still gives its code and title, such as S006. A std or C exception has
  // neither, so only the path follows the heading. "/errors" stays 200, because the page itself
  // succeeded.
  const Case cases[] = {
      {"/func",
       "500 Internal Server Error",
       {"<!DOCTYPE html>\n<h1>Application Error!</h1>\n<p><strong>S006 Syntax Error</strong></p>\n<p>/func</p>\n"}},
      {"/std", "500 Internal Server Error", {"<!DOCTYPE html>\n<h1>Application Error!</h1>\n<p>/std</p>\n"}},
      {"/cexception", "500 Internal Server Error", {"<h1>Application Error!</h1>\n<p>/cexception</p>\n"}},
      {"/http404",
       "404 Not Found",
       {"<title>404 Not Found</title>", "<h1>404 Not Found</h1>\n<p><strong>H001 404 Not Found</strong></p>\n<p>/http404</p>"}},
      {"/errors",
       "200 OK",
       {"the page", "<p><b>S035 Outgoing SMS truncated</b><br>\n/errors</p>\n\n<p><b>S006 Syntax Error</b><br>\n/errors</p>"}},
  };
  // These parts are checked against every case, not just the one that raises them, so a detail
  // leaking into another answer is noticed too.
  const char* const hidden[] = {"GFuncExc", "runtime_error", "CInvalidArgException", "script", "/a.zml",
                                "std failure", "bad length", "the error", "warning", "could not be loaded"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Answer answer = Get(c.path, "10.9.9.9");
    EXPECT_EQ(answer.status, c.status);
    for (const char* part : c.shown) EXPECT_TRUE(Has(answer.body, part)) << part << "\n" << answer.body;
    for (const char* part : hidden) EXPECT_FALSE(Has(answer.body, part)) << part << "\n" << answer.body;
  }
  // What the client was not shown is in the log, warnings included.
  for (const char* logged : {"Syntax error in tag &lt;zif&gt; in file '/a.zml'", "std::exception 'std::runtime_error':\n\t<std failure>",
                             "CException 'CInvalidArgException'", "S035 Outgoing SMS truncated\nThe SMS-message (first <warning>"}) {
    EXPECT_TRUE(Has(EngineLog(), logged)) << logged << "\n" << EngineLog();
  }
}

// The developer sees the whole page: from a host of the list, or anywhere
// with "debug" set.
TEST_F(ErrorPagesTest, TheWholePageForTheSysinfoAclOrWithDebug) {
  // Either condition is enough by itself: the first pair has the listed host without debug, the
  // second has debug with a host outside the list.
  for (const auto& [debug, address] : {std::pair{"0", "127.0.0.1"}, std::pair{"1", "10.9.9.9"}}) {
    SCOPED_TRACE(address);
    // The road is started anew for each pass, because the parameters are given at the start.
    StartRoad({{"debug", debug}});
    const Answer answer = Get("/func", address);
    EXPECT_EQ(answer.status, "500 Exception 'GFuncExc'");
    EXPECT_TRUE(Has(answer.body, "&lt;script&gt;x&lt;/script&gt;")) << answer.body;
    // The 404 page follows the same rule: this reason is among the parts hidden from the outside
    // client above.
    EXPECT_TRUE(Has(Get("/http404", address).body, "could not be loaded"));
  }
}

TEST_F(ErrorPagesTest, StackTextOnlyWhenDebugIsSet) {
  for (const char* debug : {"0", "1"}) {
    SCOPED_TRACE(debug);
    StartRoad({{"debug", debug}});
    const Answer answer = Get("/func");
    // GHttpRequest::Main is on the stack of a request handled this way, so its name in the body
    // tells that stack text was printed.
    const bool stack_shown = Has(answer.body, "GHttpRequest::Main");
    // Comparing the two flags checks both directions: the stack must appear with "1" and must be
    // absent with "0".
    EXPECT_EQ(stack_shown, std::string(debug) == "1") << answer.body;
  }
}

TEST_F(ErrorPagesTest, ErrorsThePageSurvivedFollowIt) {
  StartRoad();
  const Answer answer = Get("/errors");
  EXPECT_EQ(answer.status, "200 OK");
  // The page has already succeeded, so its output and its 200 stay, and the errors are appended as
  // a block. The page text must still begin at position 0.
  const size_t found = answer.body.find("<h2><font color=red>Error(s) found</font></h2>\n\n");
  ASSERT_NE(found, std::string::npos) << answer.body;
  EXPECT_EQ(answer.body.find("the page"), 0u);
  // The later searches run inside the block only, so the page's own text cannot satisfy them.
  const std::string block = answer.body.substr(found);
  const size_t first = block.find("<p><b>S035 Outgoing SMS truncated</b><br>\nThe SMS-message (first &lt;warning&gt;");
  // The catalogue's markup as markup, the attributes escaped once.
  const size_t error = block.find(
      "<p><b>S006 Syntax Error</b><br>\nSyntax error in tag &lt;zif&gt; in file '/a.zml', line 3:<br>\nthe error<br>");
  const size_t second = block.find("<p><b>S035 Outgoing SMS truncated</b><br>\nThe SMS-message (second warning");
  // The errors appear in the order they occurred. As npos is the largest size_t, the two
  // comparisons also fail when the first or second text is missing; only the last one needs its
  // own test.
  EXPECT_TRUE(first < error && error < second && second != std::string::npos) << block;
  // The request has a session: only errors of level 3 and up are logged.
  EXPECT_TRUE(Has(EngineLog(), "]\nS006 Syntax Error\n")) << EngineLog();
  // S035 is a warning below level 3, so here it is shown on the page but does not reach the log.
  EXPECT_FALSE(Has(EngineLog(), "S035")) << EngineLog();
  EXPECT_FALSE(Has(EngineLog(), "[No session!]")) << EngineLog();
}

TEST_F(ErrorPagesTest, AMissingErrorLauncherIsNamedAboveTheErrors) {
  // The angle brackets in the name show where it is escaped: the page must have &lt;1&gt;, while
  // the log keeps <1>.
  StartRoad({{"error_launcher", "/_errors<1>.zml"}});
  const Answer answer = Get("/errors");
  const std::string expected =
      "<h2><font color=\"red\">Error - Cannot include the error-launcher '/_errors&lt;1&gt;.zml'</font></h2>\n"
      "<h3>Error message(s) follow</h3>\n<p><b>S035 ";
  EXPECT_TRUE(Has(answer.body, expected)) << answer.body;
  // The message about the launcher replaces the usual heading. The errors themselves still follow,
  // beginning with S035.
  EXPECT_FALSE(Has(answer.body, "Error(s) found"));
  EXPECT_TRUE(Has(EngineLog(), "Failed to include error-launcher '/_errors<1>.zml'!")) << EngineLog();
}

}  // namespace

namespace {

// The list describes the request it belongs to and counts errors from both AddError and
// HandleError. Its level is the highest one seen: it goes up to 3 with the syntax error, and the
// warning after that does not lower it.
TEST_F(ErrorPagesTest, TheErrorListHoldsTheRequestAndItsHighestLevel) {
  StartRoad();
  EcbTestHost host("GET", "/list", "a=1");
  host.SetHeaders("Referer: http://x/y\r\n");
  // This request is driven by hand and given no session, unlike those that go through Get.
  refptr<GHttpRequest> request = NewRequest(host);
  request->StartAnswer();
  request->InitErrorList();
  request->AddError(main_road::Warning("1"));
  request->HandleError(main_road::SyntaxError("bad"));
  request->AddError(main_road::Warning("2"));
  const refptr<ZenItem>& list = request->GetErrorList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->FindMember("url")->GetString(), std::string("/list"));
  EXPECT_EQ(list->FindMember("method")->GetString(), std::string("GET"));
  EXPECT_EQ(list->FindMember("query_string")->GetString(), std::string("a=1"));
  EXPECT_EQ(list->FindMember("ref_url")->GetString(), std::string("http://x/y"));
  EXPECT_EQ(list->FindMember("id")->GetInt(), 0);
  EXPECT_EQ(list->FindMember("errorlevel")->GetInt(), 3);
  // Two warnings and one syntax error.
  EXPECT_EQ(list->FindMember("errors")->GetListCount(), 3);
  EXPECT_EQ(request->GetErrorLevel(), 3);
  // Without a session every error goes to the error log.
  EXPECT_TRUE(Has(EngineLog(), "[No session!] S035 Outgoing SMS truncated")) << EngineLog();
  EXPECT_TRUE(Has(EngineLog(), "[No session!] S006 Syntax Error")) << EngineLog();
  request->Completed();
}

TEST_F(ErrorPagesTest, TheErrorListKeepsTheTimeItWasStartedAt) {
  StartRoad();
  EcbTestHost host("GET", "/late");
  refptr<GHttpRequest> request = NewRequest(host);
  request->StartAnswer();
  FakeClock clock(2026, 12, 10, 19, 45, 10);
  ZenItem started;
  {
    ScopedClock use(clock);
    auto* now = new GDateTime();
    now->SetNow();
    // The expected time goes through ZenItem as well, so the comparison does not depend on how a
    // date is written as text.
    started.SetDateTime(now);
    request->InitErrorList();
    // Five seconds pass between the start of the list and its first error. A time taken when the
    // error is added would therefore differ from the expected one.
    clock.AdvanceMs(5000);
    request->AddError(main_road::Warning("1"));
  }
  const refptr<ZenItem>& list = request->GetErrorList();
  ASSERT_TRUE(list);
  EXPECT_EQ(std::string(list->FindMember("time")->GetString()), std::string(started.GetString()));
  // A request without a query string or referrer has no such members at all, rather than empty
  // ones.
  EXPECT_FALSE(list->FindMember("query_string"));
  EXPECT_FALSE(list->FindMember("ref_url"));
  request->Completed();
}

// Both codes, D035 and H024, are taken to mean that nobody is there to read an answer. HandleError
// returns false, the output is disconnected, and neither the list nor the error level records
// anything.
TEST_F(ErrorPagesTest, AnErrorSayingTheClientLeftOnlyStopsTheOutput) {
  StartRoad();
  EcbTestHost host("GET", "/gone");
  refptr<GHttpRequest> request = NewRequest(host);
  request->StartAnswer();
  request->InitErrorList();
  for (char letter : {'D', 'H'}) {
    EXPECT_FALSE(request->HandleError(new GErrMsg(letter, letter == 'D' ? 35 : 24)));
  }
  // The list exists but stays empty, so a client leaving does not count as an error of the page.
  EXPECT_EQ(request->GetErrorList()->FindMember("errors")->GetListCount(), 0);
  EXPECT_FALSE(request->GetOutput().IsConnected());
  EXPECT_EQ(request->GetErrorLevel(), 0);
  request->Completed();
}

}  // namespace
