// Sessions made, attached, destroyed, listed and expired by a page, and the
// session cookie the client gets.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/funcs/request_stage.h"

namespace {

// Runs script expressions as page requests, then checks both their results and the state left in
// the session manager. The tests make sessions through Manager() or session_create, evaluate a
// list of expressions in one request with Get or GetIn, and read the results by index with FlatOf
// or Describe. The expressions of a request run in order and share its bound session, so later
// results depend on earlier calls. Holding sessions by refptr lets a test still ask IsDestroyed
// after a request has ended them. Tests about elapsed time advance clock_ and then call
// global_->RefreshClock() before the next request.
class SessionFunctions : public RequestStage {
 protected:
  // session_create without a timeout argument takes these 30 minutes; the timeout_mins checks
  // below rely on it.
  SessionFunctions() { StartActions({{"session_timeout", "30"}}); }

  // A GET with the session cookie of `session`.
  Served GetIn(const GSession& session, const std::vector<std::string>& expressions) {
    return Get(expressions, "", CookieOf(session));
  }
  // The id directly followed by the key, with no separator. The cookie carries this text,
  // session_curid(true) returns it, and session_attach and session_destroy accept it in place of
  // the bare id.
  static std::string IdAndKey(const GSession& session) { return session.GetId() + session.GetKey(); }
  // Makes a script string literal without escaping, so the text must hold no quote or backslash.
  static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
};

TEST_F(SessionFunctions, CreateBindsTheRequestAndSendsTheCookie) {
  const Served served =
      Get({"session_create(\"ann\")", "session_curid() == session_info()[\"id\"]", "session_curid(true)", "session_info()"});
  // The bare id has 15 characters; session_create returns it without the key, which only the
  // cookie and session_curid(true) add.
  ASSERT_EQ(FlatOf(served, 0).size(), 15u);
  const refptr<GSession> session = Manager().Find(FlatOf(served, 0).c_str(), SessionManager::kNoTouch);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(FlatOf(served, 1), "true");
  EXPECT_EQ(FlatOf(served, 2), IdAndKey(*session));
  // Local times (the stage runs in UTC) without fraction.
  EXPECT_EQ(FlatOf(served, 3), "[id=" + session->GetId() +
                                   ", user=ann, host=192.0.2.7, created=2026-12-10 19:45:10, "
                                   "last_used=2026-12-10 19:45:10, timeout_mins=30, expired=false]");
  EXPECT_NE(served.answer.headers.find("Set-Cookie: SESSION=" + IdAndKey(*session) + "; path=/app; HttpOnly\r\n"),
            std::string::npos)
      << served.answer.headers;
  EXPECT_EQ(session->GetIdentity(), ann_);
}

// Four of the five rows create a session for ann: timeout 5, the default timeout, no cookie, and
// the one that ends in S038. That makes the count of 4 at the end; the session of the unknown user
// is not listed under ann.
TEST_F(SessionFunctions, CreateCases) {
  const RequestCase cases[] = {
      // A user the identities lack still gets a session, without identity.
      {"", "", {"session_create(\"nobody\")"}, "session_info()[\"user\"]", "undef @user", nullptr, nullptr},
      {"", "", {"session_create(\"ann\", 5)"}, "session_info()[\"timeout_mins\"]", "number/0 5 @timeout_mins", nullptr, nullptr},
      {"", "", {"session_create(\"ann\")"}, "session_info()[\"timeout_mins\"]", "number/0 30 @timeout_mins", nullptr, nullptr},
      {"", "", {"x = session_create(\"ann\", 0, false)"}, "session_curid() == x", "bool true", "200 OK", nullptr},
      {"", "", {"http_write(\"x\")"}, "session_create(\"ann\")", "!S038", nullptr, nullptr},
  };
  RunCases(cases);
  // The cookie refused after output left the session made.
  EXPECT_EQ(Manager().ListByUser(GStr("ann"))->GetListCount(), 4);
}

TEST_F(SessionFunctions, WithoutCookieNoSetCookieIsSent) {
  const Served served = Get({"session_create(\"ann\", 0, false)"});
  EXPECT_EQ(served.answer.headers.find("Set-Cookie"), std::string::npos) << served.answer.headers;
}

// One request runs all eight expressions. After the refused attach, session_curid() must still
// give mine; after the attach by bare id it gives theirs, and after the attach by id and key it is
// back at mine.
TEST_F(SessionFunctions, AttachFindsBySessionIdOrIdAndKeyButNeverByAWrongKey) {
  const refptr<GSession> mine = Manager().Create(nullptr, 0, GStr("h"));
  const refptr<GSession> theirs = Manager().Create(ann_, 0, GStr("h"));
  // The id part is right and only the key differs, so the refusals below can come from nothing but
  // the key.
  const std::string wrong_key = theirs->GetId() + std::string(15, '0');
  const Served served =
      GetIn(*mine, {"session_attach(" + Quoted(wrong_key) + ")", "session_curid()", "session_info(" + Quoted(wrong_key) + ")",
                    "session_destroy(" + Quoted(wrong_key) + ")", "session_attach(" + Quoted(theirs->GetId()) + ")",
                    "session_curid()", "session_attach(" + Quoted(IdAndKey(*mine)) + ")", "session_curid()"});
  EXPECT_EQ(FlatOf(served, 0), "false");
  EXPECT_EQ(FlatOf(served, 1), mine->GetId());
  EXPECT_EQ(FlatOf(served, 2), "undef");
  EXPECT_EQ(FlatOf(served, 3), "false");
  // The refused destroy must also leave the session alive, not merely return false.
  EXPECT_FALSE(theirs->IsDestroyed());
  EXPECT_EQ(FlatOf(served, 4), "true");
  EXPECT_EQ(FlatOf(served, 5), theirs->GetId());
  EXPECT_EQ(FlatOf(served, 6), "true");
  EXPECT_EQ(FlatOf(served, 7), mine->GetId());
}

TEST_F(SessionFunctions, AttachTouchesAndResetsCreatedOnRequest) {
  const refptr<GSession> session = Manager().Create(ann_, 0, GStr("h"));
  const int64_t made = session->GetCreated();
  // 600000 ms are the 600 added to made below, as the session's times count seconds.
  clock_.AdvanceMs(600000);
  global_->RefreshClock();
  const std::string id = Quoted(session->GetId());
  // This call must come before the touching one: it shows that last used stays at made although
  // ten minutes have passed, which could not be seen once a touch had moved it.
  Get({"session_attach(" + id + ", false, false, false)"});
  EXPECT_EQ(session->GetLastUsed(), made);
  Get({"session_attach(" + id + ", true, true, false)"});
  EXPECT_EQ(session->GetCreated(), made + 600);
  EXPECT_EQ(session->GetLastUsed(), made + 600);
}

// Only the bare own id unbinds the request. The cookie is deleted by sending it empty with an
// expiry date in the past.
TEST_F(SessionFunctions, DestroyingTheOwnIdUnbindsAndDeletesTheCookie) {
  const refptr<GSession> session = Manager().Create(ann_, 0, GStr("h"));
  const Served own = GetIn(*session, {"session_destroy(" + Quoted(session->GetId()) + ")", "session_curid()"});
  EXPECT_EQ(FlatOf(own, 0), "true");
  EXPECT_EQ(FlatOf(own, 1), "undef");
  EXPECT_NE(own.answer.headers.find("Set-Cookie: SESSION=; path=/app; expires=Thu, 01 Jan 1970 00:00:00 GMT"),
            std::string::npos)
      << own.answer.headers;

  const refptr<GSession> other = Manager().Create(ann_, 0, GStr("h"));
  // With id and key the session is destroyed but the request stays bound to it, so session_curid()
  // still names it. The third call then finds it already destroyed and returns false.
  const Served with_key = GetIn(*other, {"session_destroy(" + Quoted(IdAndKey(*other)) + ")", "session_curid()",
                                         "session_destroy(" + Quoted(other->GetId()) + ", false)"});
  EXPECT_EQ(FlatOf(with_key, 0), "true");
  EXPECT_EQ(FlatOf(with_key, 1), other->GetId());  // still bound
  EXPECT_EQ(FlatOf(with_key, 2), "false");         // already destroyed
}

// The result for a list is a number, not a bool: of three ids one was destroyed before the
// request, so it is 2.
TEST_F(SessionFunctions, DestroyingAListCountsTheLiveOnes) {
  const refptr<GSession> a = Manager().Create(nullptr, 0, GStr("h"));
  const refptr<GSession> b = Manager().Create(nullptr, 0, GStr("h"));
  const refptr<GSession> gone = Manager().Create(nullptr, 0, GStr("h"));
  Manager().Destroy(gone->GetId().c_str());
  const Served served =
      Get({"session_destroy([" + Quoted(a->GetId()) + ", " + Quoted(b->GetId()) + ", " + Quoted(gone->GetId()) + "])"});
  EXPECT_EQ(Describe(served, 0), "number/0 2");
  EXPECT_TRUE(a->IsDestroyed());
  EXPECT_TRUE(b->IsDestroyed());
}

// The sessions have timeouts 0, 1, 60 and -1 minutes, and two minutes pass. Only the one with 1
// minute reports expired; the one made with 0 has no timeout of its own and reports false.
// session_expire(0) then destroys those two and returns 2, sparing the 60 minutes still running
// and the -1.
TEST_F(SessionFunctions, InfoReportsExpiredOnlyWithAnOwnTimeoutAndExpireSparesTheProtected) {
  const refptr<GSession> none = Manager().Create(nullptr, 0, GStr("h"));
  const refptr<GSession> one = Manager().Create(nullptr, 1, GStr("h"));
  const refptr<GSession> long_one = Manager().Create(nullptr, 60, GStr("h"));
  const refptr<GSession> forever = Manager().Create(nullptr, -1, GStr("h"));
  clock_.AdvanceMs(120000);
  global_->RefreshClock();
  // The three infos stand before session_expire because that call destroys two of the sessions
  // they ask about.
  const Served served = Get({"session_info(" + Quoted(none->GetId()) + ")[\"expired\"]",
                             "session_info(" + Quoted(one->GetId()) + ")[\"expired\"]",
                             "session_info(" + Quoted(long_one->GetId()) + ")[\"expired\"]",
                             "session_info(\"nosuchsession00\")", "session_expire(0)"});
  EXPECT_EQ(FlatOf(served, 0), "false");
  EXPECT_EQ(FlatOf(served, 1), "true");
  EXPECT_EQ(FlatOf(served, 2), "false");
  EXPECT_EQ(FlatOf(served, 3), "undef");
  EXPECT_EQ(Describe(served, 4), "number/0 2");
  EXPECT_TRUE(none->IsDestroyed());
  EXPECT_TRUE(one->IsDestroyed());
  EXPECT_FALSE(long_one->IsDestroyed());
  EXPECT_FALSE(forever->IsDestroyed());
}

// The empty login selects sessions without an identity, and "ANN" does not find ann. The list of
// all is searched rather than compared whole, so the test does not depend on its order.
TEST_F(SessionFunctions, ListsAreOfLiveSessionsAndLoginsMatchExactly) {
  const refptr<GSession> anonymous = Manager().Create(nullptr, 0, GStr("h"));
  const refptr<GSession> user = Manager().Create(ann_, 0, GStr("h"));
  const refptr<GSession> gone = Manager().Create(ann_, 0, GStr("h"));
  Manager().Destroy(gone->GetId().c_str());
  const Served served = Get({"session_listbyuser(\"ann\")", "session_listbyuser(\"ANN\")", "session_listbyuser(\"\")",
                             "session_listall()"});
  EXPECT_EQ(FlatOf(served, 0), "[" + user->GetId() + "]");
  EXPECT_EQ(FlatOf(served, 1), "[]");
  EXPECT_EQ(FlatOf(served, 2), "[" + anonymous->GetId() + "]");
  const std::string all = FlatOf(served, 3);
  EXPECT_NE(all.find(anonymous->GetId()), std::string::npos);
  EXPECT_NE(all.find(user->GetId()), std::string::npos);
  EXPECT_EQ(all.find(gone->GetId()), std::string::npos);
}

// Without an argument the request's own session is meant, and "*" means all sessions. The running
// request is itself in the list, so neither is empty; an unknown id gives undef instead of an
// empty list.
TEST_F(SessionFunctions, RunningRequestsOfASessionOrOfAll) {
  const refptr<GSession> session = Manager().Create(ann_, 0, GStr("h"));
  const Served in_session =
      GetIn(*session, {"session_requests()", "session_requests(\"*\")", "session_requests(\"nosuchsession00\")"});
  EXPECT_EQ(FlatOf(in_session, 0).substr(0, 7), "[[url=/");
  EXPECT_NE(FlatOf(in_session, 0).find("session_id=" + session->GetId()), std::string::npos) << FlatOf(in_session, 0);
  EXPECT_EQ(FlatOf(in_session, 1).substr(0, 7), "[[url=/");
  EXPECT_EQ(FlatOf(in_session, 2), "undef");
}

}  // namespace
