/*
 * Exercises the table of sessions from creation to removal. A session is created, found by its id
 * with or without counting as used, and later marked destroyed, either by name, by expiry or
 * because its identity is no user. Marking hides it from lookups and lists at once, but the table
 * lets go of it only in a collection. The tests move the clock by minutes to bring about the idle
 * times they need.
 */
#include "engine/core/session/session_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/engine/core/session/sessions_fixture.h"

class SessionsManager : public SessionsFixture {};

TEST_F(SessionsManager, CreateGivesUniqueIndependentIdsAndKeys) {
  StartWith();
  // Ids and keys share one set, so a key that equals some other session's id fails as well; 300
  // rounds give 600 different tokens.
  std::set<std::string> tokens;
  for (int i = 0; i < 300; ++i) {
    refptr<GSession> session = Manager().Create(nullptr, 0, GStr("10.0.0.1"));
    for (const std::string& token : {session->GetId(), session->GetKey()}) {
      ASSERT_EQ(token.size(), 15u);
      EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
      EXPECT_TRUE(tokens.insert(token).second) << "repeated " << token;
    }
    EXPECT_EQ(session->GetHost(), "10.0.0.1");
    EXPECT_EQ(session->GetCreated(), Now());
  }
  // The references held in the loop are gone by now, so it is the manager that keeps the sessions
  // alive.
  EXPECT_EQ(Manager().GetSize(), 300u);
}

TEST_F(SessionsManager, FindTouchModes) {
  struct Case {
    SessionManager::Touch touch;
    int32_t timeout;
    int64_t idle_minutes;
    bool touched;
  } cases[] = {
      {SessionManager::kNoTouch, 0, 1, false},
      {SessionManager::kTouchUnlessExpired, 5, 1, true},
      {SessionManager::kTouchUnlessExpired, 5, 10, false},  // its own timeout passed
      {SessionManager::kTouchUnlessExpired, 0, 100000, true},
      {SessionManager::kTouchAlways, 5, 10, true},
  };
  StartWith();
  // An expired session is still found, only not touched: lookup does not enforce the timeout. A
  // timeout of 0 means no limit of its own, so even 100000 idle minutes do not count as expired
  // here. Each case has a new session, so its request count is 0 or 1.
  for (const Case& c : cases) {
    refptr<GSession> session = Manager().Create(nullptr, c.timeout, GStr("h"));
    const int64_t created = Now();
    Advance(c.idle_minutes);
    refptr<GSession> found = Manager().Find(session->GetId().c_str(), c.touch);
    ASSERT_EQ(found, session);
    EXPECT_EQ(found->GetLastUsed(), c.touched ? Now() : created) << c.touch << " " << c.idle_minutes;
    EXPECT_EQ(found->GetRequestCount(), c.touched ? 1 : 0);
  }
}

TEST_F(SessionsManager, FindSelectsByTheFirstFifteenCharactersOfLiveSessions) {
  StartWith();
  refptr<GSession> session = Manager().Create(nullptr, 0, GStr("h"));
  // The id fills the first 15 characters and the key the 15 after them.
  EXPECT_EQ(Manager().Find((session->GetId() + session->GetKey()).c_str(), SessionManager::kNoTouch), session);
  // A text longer than the id must carry the session's key after it.
  EXPECT_EQ(Manager().Find((session->GetId() + "anything at all").c_str(), SessionManager::kNoTouch), nullptr);
  std::string one_off = session->GetKey();
  // Changing just the last character shows that the key is compared to its end. Picking between 0
  // and 1 makes sure it really differs and remains a hex digit.
  one_off.back() = one_off.back() == '0' ? '1' : '0';
  EXPECT_EQ(Manager().Find((session->GetId() + one_off).c_str(), SessionManager::kNoTouch), nullptr);
  EXPECT_EQ(Manager().Find(session->GetId().substr(0, 14).c_str(), SessionManager::kNoTouch), nullptr);
  EXPECT_EQ(Manager().Find("", SessionManager::kNoTouch), nullptr);

  // Destroying only marks the session, and a second call finds nothing live to mark and returns
  // false.
  EXPECT_TRUE(Manager().Destroy(session->GetId().c_str()));
  EXPECT_EQ(Manager().Find(session->GetId().c_str(), SessionManager::kTouchAlways), nullptr);
  EXPECT_FALSE(Manager().Destroy(session->GetId().c_str()));
  EXPECT_EQ(Manager().GetSize(), 1u) << "stays until a collection";
  Manager().GC(false, false);
  EXPECT_EQ(Manager().GetSize(), 0u);
  EXPECT_EQ(session->GetId().size(), 15u) << "a holder keeps the object";
}

TEST_F(SessionsManager, FindRefreshesTheIdentityAndDestroysNonUsers) {
  StartWith();
  refptr<IdentityNode> old_ann = Identities().Add(7, "ann");
  refptr<GSession> ann = Manager().Create(old_ann, 0, GStr("h"));
  // The session still refers to the old node, while the directory now has a new one under the same
  // name. A lookup must swap it in, or the session would go on with outdated data about the user.
  Identities().nodes.clear();
  refptr<IdentityNode> new_ann = Identities().Add(7, "ann");
  refptr<GSession> found = Manager().Find(ann->GetId().c_str(), SessionManager::kNoTouch);
  ASSERT_EQ(found, ann);
  EXPECT_EQ(found->GetIdentity(), new_ann);

  // The node's type is group, and only a user may own a session. A session without any identity is
  // fine, as the other tests show.
  refptr<GSession> group = Manager().Create(new FakeIdentityNode(9, "staff", "group"), 0, GStr("h"));
  EXPECT_EQ(Manager().Find(group->GetId().c_str(), SessionManager::kNoTouch), nullptr);
  EXPECT_TRUE(group->IsDestroyed());
}

TEST_F(SessionsManager, ExpireTable) {
  struct Case {
    int32_t timeout;
    int64_t idle_minutes;
    int32_t age_limit;
    bool destroyed;
  } cases[] = {
      {5, 10, 60, false},      // own timeout passed, age limit not
      {5, 10, 5, true},        // both passed
      {5, 3, 1, false},        // own timeout not passed
      {0, 61, 60, true},       // no own limit: the age limit decides
      {0, 59, 60, false},
      {-1, 100000, 1, false},  // negative: never
  };
  StartWith();
  // A positive timeout protects a session until both limits have passed: idle for 10 minutes with
  // a timeout of 5, it survives an age limit of 60 but not one of 5. With 0 the age limit decides
  // alone.
  for (const Case& c : cases) {
    refptr<GSession> session = Manager().Create(nullptr, c.timeout, GStr("h"));
    Advance(c.idle_minutes);
    EXPECT_EQ(Manager().Expire(c.age_limit), c.destroyed ? 1 : 0) << c.timeout << "/" << c.idle_minutes;
    EXPECT_EQ(session->IsDestroyed(), c.destroyed);
    // A case that survived is marked here, and one that expired is left as it is. Without this
    // clearing, a survivor could expire in a later case and spoil its count.
    Manager().Destroy(session->GetId().c_str());
    Manager().GC(false, false);  // drops it before the next case
  }
}

TEST_F(SessionsManager, CollectionCountsActiveAndPeakAndExpiresBeyondTheAgeLimit) {
  StartWith({{"session_agelimit", "60"}});
  // The negative timeout would protect this session from Expire, as the table above shows, but not
  // from the collection's own age limit.
  refptr<GSession> old_one = Manager().Create(nullptr, -1, GStr("h"));
  Advance(30);
  refptr<GSession> a = Manager().Create(nullptr, 0, GStr("h"));
  refptr<GSession> b = Manager().Create(nullptr, 0, GStr("h"));
  // The first session has been idle for 30 minutes and is not counted as active, so the count is 2
  // although three are in the table.
  Manager().GC(false, false);
  EXPECT_EQ(Manager().GetActiveCount(), 2);
  EXPECT_EQ(Manager().GetPeakCount(), 2);

  Advance(31);  // old_one idle 61 minutes, a and b 31
  Manager().Find(a->GetId().c_str(), SessionManager::kTouchAlways);
  // The first session is expired and dropped in this same pass. Of the two left, only the one just
  // touched is active, while the peak keeps its earlier value.
  Manager().GC(true, false);
  EXPECT_TRUE(old_one->IsDestroyed()) << "the age limit holds whatever the timeout";
  EXPECT_FALSE(a->IsDestroyed());
  EXPECT_FALSE(b->IsDestroyed());
  EXPECT_EQ(Manager().GetActiveCount(), 1);
  EXPECT_EQ(Manager().GetPeakCount(), 2);
  EXPECT_EQ(Manager().GetSize(), 2u);
  EXPECT_TRUE(a->IsDirty()) << "used since the last expiry pass";
}

TEST_F(SessionsManager, ListsOfLiveSessions) {
  StartWith();
  refptr<GSession> ann = Manager().Create(Identities().Add(1, "ann"), 0, GStr("h"));
  refptr<GSession> bob = Manager().Create(Identities().Add(2, "bob"), 0, GStr("h"));
  refptr<GSession> nobody = Manager().Create(nullptr, 0, GStr("h"));
  // This second session of ann's is destroyed but not yet collected, so the lists have to skip it
  // themselves.
  refptr<GSession> gone = Manager().Create(Identities().Find("ann", "user"), 0, GStr("h"));
  Manager().Destroy(gone->GetId().c_str());

  // Collecting into a set keeps the order of the list out of the comparison.
  const auto ids = [](const refptr<ZenItem>& list) {
    std::set<std::string> found;
    for (int i = 0; i < list->GetListCount(); ++i) found.insert(list->GetListItem(i)->GetString());
    return found;
  };
  EXPECT_EQ(ids(Manager().ListAll()), (std::set<std::string>{ann->GetId(), bob->GetId(), nobody->GetId()}));
  EXPECT_EQ(ids(Manager().ListByUser(GStr("ann"))), std::set<std::string>{ann->GetId()});
  // An empty name selects the sessions that have no identity.
  EXPECT_EQ(ids(Manager().ListByUser(GStr(""))), std::set<std::string>{nobody->GetId()});
  EXPECT_TRUE(ids(Manager().ListByUser(GStr("Ann"))).empty()) << "case-sensitive";
}

TEST_F(SessionsManager, TheApplicationsCollectionDropsDestroyedSessions) {
  StartWith({{"session_agelimit", "60"}});
  refptr<GSession> destroyed = Manager().Create(nullptr, 0, GStr("h"));
  refptr<GSession> idle = Manager().Create(nullptr, -1, GStr("h"));
  refptr<GSession> live = Manager().Create(nullptr, 0, GStr("h"));
  Manager().Destroy(destroyed->GetId().c_str());
  global_->GC(false);
  EXPECT_EQ(Manager().GetSize(), 2u);
  Advance(61);
  // The touch resets the idle time of this session, so 61 minutes against a limit of 60 affect
  // only the other one, whose timeout of -1 does not save it.
  Manager().Find(live->GetId().c_str(), SessionManager::kTouchAlways);
  global_->GC(true);
  EXPECT_EQ(Manager().GetSize(), 1u) << "a thorough collection expires the idle one";
  EXPECT_FALSE(live->IsDestroyed());
}
