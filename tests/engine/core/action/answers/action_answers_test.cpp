// The refusals and the login redirect, given on real requests of a started
// application with sessions.
#include "engine/core/action/answers/action_answers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"
#include "tests/engine/core/request/session_request_fixture.h"

namespace {

// Shared by the tests that call one answer function directly on a request built by hand. Finish
// turns that request into the status, headers and body the host received.
class ActionsAnswers : public SessionRequestTest {
 protected:
  using Sent = EcbTestHost::Answer;
  // What the host got once the request completed.
  static Sent Finish(GHttpRequest& request, EcbTestHost& host) {
    // The order matters: the request is completed first, then the host waits for outstanding
    // completions, and only then is the answer read.
    request.Completed();
    host.AwaitCompletions();
    return host.SentAnswer();
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(ActionsAnswers, DenyMethodNamesTheMethodAndPathEscaped) {
  StartWithIdentities();
  EcbTestHost host("DELETE", "/a<b>");
  refptr<GHttpRequest> request = RequestWith(host, "");
  DenyMethod(*request, request->GetPathInfo());
  const Sent sent = Finish(*request, host);
  EXPECT_EQ(sent.status, "405 Method Not Allowed");
  EXPECT_TRUE(Has(sent.headers, "Allow: GET, PUT, POST, OPTIONS\r\n")) << sent.headers;
  // Short error pages are padded for browsers that would show their own.
  EXPECT_EQ(sent.body.rfind(
                "<html><head><title>Method Not Allowed</title></head>\n<body><h1>Method Not Allowed</h1>\n"
                "<p>The specified method <b>DELETE</b> is not allowed for the path <b>/a&lt;b&gt;</b></p>\n"
                "</body></html>\n",
                0),
            0u)
      << sent.body;
}

TEST_F(ActionsAnswers, DenyAccessNamesThePathEscaped) {
  StartWithIdentities();
  EcbTestHost host("GET", "/secret&co");
  refptr<GHttpRequest> request = RequestWith(host, "");
  DenyAccess(*request, request->GetPathInfo());
  const Sent sent = Finish(*request, host);
  EXPECT_EQ(sent.status, "403 Access Denied");
  // Searching backwards from position 0 can match only at the very start, so this compares the
  // beginning of the body and ignores padding behind it.
  EXPECT_EQ(sent.body.rfind("<html><head><title>Access Denied</title></head>\n<body><h1>Access Denied</h1>\n"
                            "<p>You do not have enough rights to access the path <b>/secret&amp;co</b></p>\n"
                            "</body></html>\n",
                            0),
            0u)
      << sent.body;
}

TEST_F(ActionsAnswers, NotFoundRaisesThe404OfThePathAsText) {
  StartWithIdentities();
  EcbTestHost host("GET", "/x");
  refptr<GHttpRequest> request = RequestWith(host, "");
  // Declared outside the try block so that the exception, thrown as a pointer, stays alive for the
  // checks below and is deleted at the end of the test.
  std::unique_ptr<GHttpExc> raised;
  try {
    NotFound(GStr("/no<where>"));
  } catch (GHttpExc* exception) {
    raised.reset(exception);
  }
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetStatus(), "404 Not Found");
  EXPECT_TRUE(Has(raised->GetPage().str(), "/no&lt;where&gt;")) << raised->GetPage().str();
  EXPECT_TRUE(Has(raised->GetPage().str(), "Path not supported!")) << raised->GetPage().str();
  EXPECT_FALSE(Has(raised->GetPage().str(), "<where>")) << raised->GetPage().str();
  request->Completed();
}

TEST_F(ActionsAnswers, RequestLoginSendsMethodAndEncodedTargetToTheLoginPage) {
  // The target is the path, plus "?" and the query when there is one, encoded as a single value:
  // "/shop/cart" with "a=1" becomes %2Fshop%2Fcart%3Fa%3D1. An ampersand of the query turns into
  // %26, so the only one left to escape as "&amp;" in the page's link is the separator before
  // "target".
  struct Case {
    const char* method;
    const char* path;
    const char* query;
    const char* location;
    const char* shown;  // the location in the page's link
  } cases[] = {
      {"GET", "/shop/cart", "a=1", "/app/public/login.zml?method=GET&target=%2Fshop%2Fcart%3Fa%3D1",
       "/app/public/login.zml?method=GET&amp;target=%2Fshop%2Fcart%3Fa%3D1"},
      {"POST", "/shop/cart", "", "/app/public/login.zml?method=POST&target=%2Fshop%2Fcart",
       "/app/public/login.zml?method=POST&amp;target=%2Fshop%2Fcart"},
      {"GET", "/a b.zml", "x=<1>&y=\"", "/app/public/login.zml?method=GET&target=%2Fa%20b%2Ezml%3Fx%3D%3C1%3E%26y%3D%22",
       "/app/public/login.zml?method=GET&amp;target=%2Fa%20b%2Ezml%3Fx%3D%3C1%3E%26y%3D%22"},
  };
  StartWithIdentities();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    EcbTestHost host(c.method, c.path, c.query);
    refptr<GHttpRequest> request = RequestWith(host, "");
    // The session is set up before the login is requested, as the redirect may have to name a
    // session that timed out.
    request->InitSession();
    RequestLogin(*request, request->GetPathInfo());
    const Sent sent = Finish(*request, host);
    EXPECT_EQ(sent.status, "302 Moved");
    EXPECT_TRUE(Has(sent.headers, std::string("Location: ") + c.location + "\r\n")) << sent.headers;
    EXPECT_TRUE(Has(sent.headers, "Expires: Thu, 01 Jan 1970 00:00:00 GMT\r\n")) << sent.headers;
    EXPECT_EQ(sent.body, std::string("<html><head><title>Document Moved</title></head>\n<body><h1>Document moved</h1>\n"
                                     "<p>The requested document can be found <a href=\"") +
                             c.shown + "\">here</a>.</p></body></html>\n");
  }
}

TEST_F(ActionsAnswers, RequestLoginNamesASessionThatIdledPastItsTimeout) {
  StartWithIdentities();
  refptr<GSession> lasting = Manager().Create(Identities().Add(3, "ann"), 0, GStr("h"));
  refptr<GSession> timed = Manager().Create(Identities().Add(4, "bob"), 5, GStr("h"));
  // Six minutes pass, 360000 ms, which exceeds the timeout given as 5. The session created with 0
  // sits idle just as long but must not be reported as timed out. RefreshClock then lets the
  // application take up the advanced time.
  clock_.AdvanceMs(6 * 60 * 1000);
  global_->RefreshClock();
  struct Case {
    GSession* session;
    bool named;
  } cases[] = {{lasting.get(), false}, {timed.get(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session->GetId());
    EcbTestHost host("GET", "/p");
    // The cookie value is the session id directly followed by its key, with no separator.
    refptr<GHttpRequest> request = RequestWith(host, "Cookie: SESSION=" + c.session->GetId() + c.session->GetKey() + "\r\n");
    request->InitSession();
    // Makes sure the cookie led to the session even after the idle time. Otherwise a redirect
    // without the session's name could simply mean that no session was found.
    ASSERT_EQ(request->GetSession(), c.session);
    RequestLogin(*request, request->GetPathInfo());
    const Sent sent = Finish(*request, host);
    // The line end in the searched text requires the session to be the last parameter of the
    // Location header, behind method and target.
    EXPECT_EQ(Has(sent.headers, "&timed_out_session=" + c.session->GetId() + "\r\n"), c.named) << sent.headers;
  }
}

}  // namespace
