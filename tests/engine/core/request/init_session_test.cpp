/*
 * Follows a request from its cookie to its session and back to the Set-Cookie header. The cookie
 * holds the session id directly followed by the key. If both match a session of the manager, the
 * request takes over that session and its identity; otherwise it gets an empty session that the
 * manager does not keep. SetSession changes the session by hand and, when its second argument is
 * true, also writes or deletes the cookie. The engine has to be started with StartWithIdentities
 * before sessions are created, as its parameters set the cookie's name and flags.
 */
#include <gtest/gtest.h>

#include "engine/foundation/codecs/base64.h"
#include "tests/engine/core/request/session_request_fixture.h"

class InitSession : public SessionRequestTest {};

TEST_F(InitSession, AValidCookieGivesTheSessionAndItsIdentity) {
  StartWithIdentities();
  refptr<GSession> session = Manager().Create(Identities().Add(3, "ann"), 0, GStr("h"));
  EcbTestHost host("GET", "/page.zml");
  refptr<GHttpRequest> request = RequestWith(
      host, "Cookie: SESSION=" + session->GetId() + session->GetKey() + "\r\nAuthorization: Basic Ym9iOng=\r\n");
  request->InitSession();
  EXPECT_EQ(request->GetSession(), session.get());
  ASSERT_NE(request->GetIdentity(), nullptr);
  EXPECT_EQ(request->GetIdentity()->login, "ann") << "Authorization is not looked at";
  // A cookie that was accepted is not sent again.
  EXPECT_EQ(SetCookieOf(*request), "");
  EXPECT_EQ(session->GetRequestCount(), 1) << "found with a touch";
  request->Completed();
}

TEST_F(InitSession, KeyIsComparedIgnoringCaseUnderTheConfiguredCookieName) {
  StartWithIdentities({{"session_cookie", "SID"}});
  refptr<GSession> session = Manager().Create(nullptr, 0, GStr("h"));
  std::string key = session->GetKey();
  // Only the key is changed to upper case; the id keeps the form the manager gave it.
  for (char& c : key) c = static_cast<char>(toupper(c));
  EcbTestHost host("GET", "/page.zml");
  refptr<GHttpRequest> request = RequestWith(host, "Cookie: SID=" + session->GetId() + key + "\r\n");
  request->InitSession();
  EXPECT_EQ(request->GetSession(), session.get());
  request->Completed();
}

// The known session belongs to "ann", so a request that gave only its id would show her identity
// if the key were not checked. Each case must end with an empty id and no identity.
TEST_F(InitSession, WrongMissingOrUnknownCookiesGiveAFreshUnkeptSession) {
  struct Case {
    const char* name;
    bool known_id;
    std::string key_suffix;  // after the id; ignored for an unknown id
    bool deleted;
  } cases[] = {
      {"wrong key", true, "000000000000000", true},
      {"no key", true, "", true},
      {"unknown id", false, "", true},
      {"no cookie", false, "-", false},
  };
  StartWithIdentities();
  refptr<GSession> known = Manager().Create(Identities().Add(3, "ann"), 0, GStr("h"));
  for (const Case& c : cases) {
    // With a known id the value is that id plus the suffix, so "no key" sends the id alone.
    const std::string value = c.known_id ? known->GetId() + c.key_suffix : "abcdefabcdefabcabcdefabcdefabc";
    EcbTestHost host("GET", "/page.zml");
    // The "deleted" flag also decides whether a cookie is sent, because only a cookie that came in
    // can be deleted.
    refptr<GHttpRequest> request = RequestWith(host, c.deleted ? "Cookie: SESSION=" + value + "\r\n" : "");
    request->InitSession();
    ASSERT_NE(request->GetSession(), nullptr) << c.name;
    EXPECT_NE(request->GetSession(), known.get()) << c.name;
    EXPECT_EQ(request->GetSession()->GetId(), "") << c.name;
    EXPECT_EQ(request->GetIdentity(), nullptr) << c.name << ": the known session's identity is not taken";
    // The refused value is sent back with an expiry date in the past, which makes the browser drop
    // the cookie. Without a cookie there is nothing to delete and no header.
    EXPECT_EQ(SetCookieOf(*request),
              c.deleted ? "SESSION=" + value + "; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/app" : "")
        << c.name;
    request->Completed();
  }
  // Only the known session is left after four requests, so the failed attempts neither added
  // sessions nor removed that one.
  EXPECT_EQ(Manager().GetSize(), 1u) << "fresh sessions are not kept";
}

// Without the parameter the cookie gets HttpOnly. An empty parameter removes all flags, and any
// other text replaces the default. "Secure" gets "; " put before it, while a text that already
// starts that way is taken as it is.
TEST_F(InitSession, SetSessionWritesTheCookieAndReplacesTheSessionScope) {
  struct Case {
    const char* flags;  // null: no parameter
    std::string expected_flags;
  } cases[] = {
      {nullptr, "; HttpOnly"},
      {"", ""},
      {"Secure", "; Secure"},
      {"; SameSite=Strict", "; SameSite=Strict"},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> params;
    if (c.flags) params["session_cookie_flags"] = c.flags;
    StartWithIdentities(params);
    refptr<GSession> first = Manager().Create(nullptr, 0, GStr("h"));
    refptr<GSession> second = Manager().Create(nullptr, 0, GStr("h"));
    EcbTestHost host("GET", "/page.zml");
    refptr<GHttpRequest> request = RequestWith(host, "");
    // With false no cookie is written, so the header checked below comes from the second call
    // alone.
    request->SetSession(first, false);
    request->PushScope(first->GetScope(true, false).get());
    // The call returns the session that was set before.
    EXPECT_EQ(request->SetSession(second, true), first);
    EXPECT_EQ(SetCookieOf(*request), "SESSION=" + second->GetId() + second->GetKey() + "; path=/app" + c.expected_flags);
    GScope* on_stack = request->FindScope("session", nullptr);
    EXPECT_TRUE(on_stack->IsStrict()) << "keeps the strictness of the scope it replaces";
    second->Scope().SetVariable("who", refptr<ZenItem>(new ZenItem("second")).get(), false);
    // The scope pushed was that of the first session. Finding "second" through it shows that
    // SetSession exchanged the scope on the stack, not just the request's session.
    EXPECT_STREQ(request->GetVariable("session::who", 1)->GetString(), "second");
    // Takes off the scope pushed above before the request ends.
    request->PopScope();
    request->Completed();
  }
}

// A null session affects the browser only: the cookie is emptied and expired, but the request
// keeps its current session and also returns it.
TEST_F(InitSession, SetSessionWithoutSessionDeletesTheCookieOnly) {
  StartWithIdentities();
  refptr<GSession> session = Manager().Create(nullptr, 0, GStr("h"));
  EcbTestHost host("GET", "/page.zml");
  refptr<GHttpRequest> request = RequestWith(host, "");
  request->SetSession(session, false);
  EXPECT_EQ(request->SetSession(nullptr, true), session);
  EXPECT_EQ(request->GetSession(), session.get());
  EXPECT_EQ(SetCookieOf(*request), "SESSION=; path=/app; expires=Thu, 01 Jan 1970 00:00:00 GMT");
  request->Completed();
}

TEST_F(InitSession, TheThreadShowsTheUserOrQuestionMarks) {
  StartWithIdentities();
  refptr<GSession> session = Manager().Create(Identities().Add(3, "ann"), 0, GStr("h"));
  struct Case {
    std::string headers;
    const char* user;
  } cases[] = {{"Cookie: SESSION=" + session->GetId() + session->GetKey() + "\r\n", "ann"}, {"", "???"}};
  // The order of the cases matters: both run on this thread, so the second must replace the "ann"
  // left by the first with question marks.
  for (const Case& c : cases) {
    EcbTestHost host("GET", "/page.zml");
    host.SetHeaders(c.headers);
    global_->ProcessRequest(host.ecb());
    EXPECT_EQ(global_->GetThread(true)->GetUserName(), c.user);
  }
}

// The collection of the request's thread cancels a request whose session
// was destroyed long enough ago: the request answers when, from its session.
TEST_F(InitSession, TheRequestTellsWhenItsSessionWasDestroyed) {
  StartWithIdentities();
  refptr<GSession> session = Manager().Create(nullptr, 0, GStr("h"));
  EcbTestHost host("GET", "/page.zml");
  refptr<GHttpRequest> request =
      RequestWith(host, "Cookie: SESSION=" + session->GetId() + session->GetKey() + "\r\n");
  EXPECT_EQ(request->GetSessionDestroyedTime(), 0) << "no session yet";
  request->InitSession();
  ASSERT_EQ(request->GetSession(), session.get());
  EXPECT_EQ(request->GetSessionDestroyedTime(), 0) << "the session lives";
  // Time moves on between creation and destruction, and RefreshClock brings the engine's clock up
  // to it. The time reported is then clearly that of the destruction.
  clock_.AdvanceMs(30000);
  global_->RefreshClock();
  // The refptr keeps the destroyed session alive, so its time can still be compared with the
  // request's answer.
  ASSERT_TRUE(Manager().Destroy((session->GetId() + session->GetKey()).c_str()));
  EXPECT_EQ(request->GetSessionDestroyedTime(), global_->GetClock());
  EXPECT_EQ(request->GetSessionDestroyedTime(), session->GetDestroyedTime());
  request->Completed();
}
