/*
 * Exercises a single session as the manager creates it: its saved URLs, its log of request errors,
 * the views of its variable scope and the time it has left. Each test starts the application
 * first, because sessions come from its manager and the age limit from its parameters. Time moves
 * only when a test advances the clock.
 */
#include "engine/core/session/gsession.h"

#include <gtest/gtest.h>

#include "engine/values/model/zen_list.h"
#include "tests/engine/core/session/sessions_fixture.h"

class SessionsSession : public SessionsFixture {
 protected:
  refptr<GSession> NewSession(int32_t timeout = 0) { return Manager().Create(nullptr, timeout, GStr("h")); }
};

TEST_F(SessionsSession, SavedUrls) {
  StartWith();
  refptr<GSession> session = NewSession();
  const uint32_t first = session->SaveURL(GStr("/a"), 0);
  EXPECT_TRUE(session->IsDirty());
  session->SetDirty();
  EXPECT_EQ(session->SaveURL(GStr("/a"), 99), first) << "already saved: its old number";

  // The second argument is merely a wish. It is ignored when the URL already has a number or when
  // no URL holds the wanted one; it is granted when the number is in use, and the URL there is
  // replaced.
  const uint32_t second = session->SaveURL(GStr("/b"), 12345);
  EXPECT_NE(second, 12345u) << "a wanted number nobody has is not used";
  EXPECT_NE(second, first);
  EXPECT_EQ(session->SaveURL(GStr("/c"), first), first) << "taken from /a";
  EXPECT_EQ(session->FetchURL(first), "/c");
  EXPECT_EQ(session->FetchURL(second), "/b");
  EXPECT_EQ(session->FetchURL(777777), "");
  EXPECT_NE(session->SaveURL(GStr("/a"), 0), first) << "/a lost its number and is saved anew";
}

TEST_F(SessionsSession, RequestErrorsKeepTheLastTwenty) {
  StartWith();
  refptr<GSession> session = NewSession();
  // A plain text sits where the list belongs, so the first call has to replace it instead of
  // appending to it.
  session->Scope().SetVariable("requests", refptr<ZenItem>(new ZenItem("not a list")).get(), true);
  for (uint32_t number = 1; number <= 21; ++number) {
    ZenItem errors;
    errors.SetList();
    // Both items end with this round, yet their text is read back after the loop, so the session's
    // entry must not depend on them.
    ZenItem text(std::to_string(number).c_str());
    errors.GetList()->Append(&text, nullptr);
    session->AddRequestErrors(errors, number);
  }
  refptr<ZenItem> requests = session->Scope().GetVariable("requests", 1);
  ASSERT_EQ(requests->GetListCount(), 20);
  EXPECT_EQ(requests->GetListItem(0)->GetName(), "r2") << "the oldest (and the text) dropped";
  EXPECT_EQ(requests->GetListItem(19)->GetName(), "r21");
  EXPECT_STREQ(requests->GetListItem(19)->GetListItem(0)->GetString(), "21");
  EXPECT_TRUE(session->IsDirty());
  EXPECT_TRUE(session->Scope().IsChanged());
}

TEST_F(SessionsSession, ScopeAliasesUnderOtherFlags) {
  StartWith();
  refptr<GSession> session = NewSession();
  EXPECT_EQ(session->GetScope(false, false).get(), &session->Scope());
  // The default flags return the session's own scope, while others give a separate object over the
  // same variables. That is why a value set through the original below is visible in this
  // read-only one.
  refptr<GScope> strict = session->GetScope(true, true);
  ASSERT_NE(strict.get(), &session->Scope());
  EXPECT_TRUE(strict->IsStrict());
  EXPECT_TRUE(strict->IsReadOnly());
  EXPECT_EQ(strict->GetName(), "session");
  session->Scope().SetVariable("x", refptr<ZenItem>(new ZenItem("1")).get(), false);
  EXPECT_STREQ(strict->GetVariable("x", 0)->GetString(), "1");
  session = nullptr;
  EXPECT_STREQ(strict->GetVariable("x", 0)->GetString(), "1") << "the alias keeps the scope alive";
}

TEST_F(SessionsSession, TimeLeftAndTheAgeLimitParameter) {
  struct Case {
    const char* agelimit;
    int32_t timeout;
    int64_t left_minutes;
  } cases[] = {
      {nullptr, 0, 10080}, {"0", 0, 10080}, {"-5", 0, 10080}, {"abc", 0, 10080},
      {"90", 0, 90},       {"90", 30, 30},  {"90", -1, -1},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> params;
    if (c.agelimit) params["session_agelimit"] = c.agelimit;
    StartWith(params);
    refptr<GSession> session = NewSession(c.timeout);
    Advance(1);
    // One minute has passed and the result is in seconds: a limit of 90 leaves 89 * 60 = 5340, and
    // a timeout of -1 gives -120.
    EXPECT_EQ(session->GetTimeLeft(Now()), (c.left_minutes - 1) * 60) << (c.agelimit ? c.agelimit : "none");
  }
}
