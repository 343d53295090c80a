// The session store as the sessions use it, over a table kept in memory:
// the serial form of a session byte for byte and back, broken forms left
// out, the row inserted at creation, changes written back only after 30 s of
// rest (at once by the final collection), the back-off while half the
// connections are busy, a row deleted behind the engine destroying its
// session, and a restart that brings back scope, key, saved URLs and the
// URL counter.
#include <gtest/gtest.h>

#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/values/model/zen_item.h"
#include "tests/fakes/text_count.h"
#include "tests/engine/core/session/session_store_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Not a mere look at the session: writing clears the dirty marks of the session and its scope. The
// classic locale keeps grouping marks out of numbers such as 1790000000.
std::string Form(GSession& session) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  session.Write(out);
  return out.str();
}

// The form does not contain the session's id, so a fixed one is given here. The caller's highest
// is raised to the largest URL number read.
refptr<GSession> ReadForm(GGlobal& global, const std::string& form, uint32_t& highest) {
  std::istringstream in(form);
  in.imbue(std::locale::classic());
  return GSession::Read(global, "0123456789abcde", in, highest);
}

void SetVariable(GSession& session, const char* name, const char* text) {
  ZenItem value(text);
  session.Scope().SetVariable(name, &value, false);
}

std::string Variable(GSession& session, const char* name) {
  refptr<ZenItem> value = session.Scope().GetVariable(name, -1);
  return value ? value->GetString() : "<none>";
}

class SessionStoreSerial : public SessionStoreFixture {
 protected:
  // Identity 7, created 1790000000, used 60 s later, three requests, two URLs.
  refptr<GSession> FixedSession() {
    refptr<GSession> session = new GSession(*global_, "0123456789abcde", "fedcba987654321",
                                            Identities().Add(7, "ann"), 30, GStr("10.0.0.1"), 1790000000);
    session->Touch(1790000060);
    // Two calls make three requests, because a new session already counts one.
    session->CountRequest();
    session->CountRequest();
    session->SaveURL(GStr("/a?x=1"), 0);
    session->SaveURL(GStr("/b"), 0);
    return session;
  }
};

TEST_F(SessionStoreSerial, TheFormByteForByte) {
  StartWith();
  refptr<GSession> session = FixedSession();
  ASSERT_TRUE(session->IsDirty()) << "saving URLs made it dirty";
  // The order is identity, host, creation, last use, timeout, request count and key, then the
  // number of URLs with each URL and its number, then the number of variables, here none. The zero
  // bytes are added as single characters: inside a literal, a zero escape followed by a digit such
  // as the 1 of 1790000000 would be read as a longer octal escape, and the conversion to
  // std::string would stop at a zero byte.
  const std::string expected = std::string("7:10.0.0.1") + '\0' + "1790000000,1790000060,30,3#fedcba987654321" +
                               '\0' + "2{/a?x=1" + '\0' + "1#/b" + '\0' + "2#}0{}";
  EXPECT_EQ(Form(*session), expected);
  EXPECT_FALSE(session->IsDirty());
}

TEST_F(SessionStoreSerial, AFormReadsBackWhole) {
  StartWith();
  refptr<GSession> session = FixedSession();
  SetVariable(*session, "name", "Ann");
  // Starts below the larger URL number of the form, 2, so that the check at the end sees it
  // raised.
  uint32_t highest = 1;
  refptr<GSession> read = ReadForm(*global_, Form(*session), highest);
  ASSERT_TRUE(read);
  EXPECT_FALSE(session->Scope().IsChanged()) << "writing clears the scope's mark";
  EXPECT_EQ(read->GetId(), "0123456789abcde");
  EXPECT_EQ(read->GetKey(), "fedcba987654321");
  EXPECT_EQ(read->GetLogin(), "ann");
  EXPECT_EQ(read->GetHost(), "10.0.0.1");
  EXPECT_EQ(read->GetCreated(), 1790000000);
  EXPECT_EQ(read->GetLastUsed(), 1790000060);
  EXPECT_EQ(read->GetTimeout(), 30);
  EXPECT_EQ(read->GetRequestCount(), 3);
  EXPECT_EQ(read->FetchURL(1), "/a?x=1");
  EXPECT_EQ(read->FetchURL(2), "/b");
  EXPECT_EQ(Variable(*read, "name"), "Ann");
  EXPECT_EQ(highest, 2u);
  EXPECT_FALSE(read->IsDirty());
  EXPECT_FALSE(read->IsInitialized()) << "its initializer runs at its first lookup";
}

TEST_F(SessionStoreSerial, BrokenFormsGiveNoSessionAndAnUnreadableScopeRaises) {
  StartWith();
  refptr<GSession> session = FixedSession();
  SetVariable(*session, "name", "Ann");
  const std::string good = Form(*session);
  // The first match is the URL count, which follows the zero byte after the key.
  const size_t urls = good.find("2{");
  std::string wrong_separator = good;
  // Position 1 is the colon after the one-digit identity 7.
  wrong_separator[1] = ';';
  std::string negative_count = good;
  negative_count.replace(urls, 1, "-2");
  // Only the closing brace of the scope is lost, so everything before it still reads well.
  const std::string cut_scope = good.substr(0, good.size() - 1);
  for (const std::string& broken : {wrong_separator, negative_count, cut_scope}) {
    uint32_t highest = 0;
    EXPECT_EQ(ReadForm(*global_, broken, highest), nullptr);
  }
  // Keeps the form up to the opening brace of the one-variable scope, then gives the variable a
  // holder with the letter q, which is no known type. This raises, while the three forms above
  // just give null.
  const std::string bad_holder = good.substr(0, good.find("}1{") + 3) + std::string("name") + '\0' + "q}";
  uint32_t highest = 0;
  try {
    ReadForm(*global_, bad_holder, highest);
    ADD_FAILURE() << "a holder of no type was read";
  } catch (GFatalExc* raised) {
    // The exception is thrown as a pointer, so the catcher owns it and must free it.
    std::unique_ptr<GFatalExc> owned(raised);
    EXPECT_EQ(owned->GetError()->GetCode(), "C005");
  }
}

class SessionStoreManager : public SessionStoreFixture {};

TEST_F(SessionStoreManager, CreateInsertsTheRowAtOnce) {
  StartWithStore();
  Identities().Add(7, "ann");
  Manager();
  // Drops the entries of the start, so that the insert stands alone below.
  Journal();
  refptr<GSession> session = Manager().Create(Identities().Find(7), 0, GStr("10.0.0.1"));
  EXPECT_EQ(Journal(), Lines{"insert " + session->GetId()});
  std::lock_guard<std::mutex> hold(table_.lock);
  const StoredRow& row = table_.rows.at(session->GetId());
  EXPECT_EQ(row.created, Now());
  EXPECT_EQ(row.last_used, Now());
  EXPECT_EQ(row.identity_id, 7);
  uint32_t highest = 0;
  std::istringstream in(row.data);
  refptr<GSession> stored = GSession::Read(*global_, session->GetId(), in, highest);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->GetKey(), session->GetKey());
  EXPECT_FALSE(session->IsDirty());
}

TEST_F(SessionStoreManager, AChangeIsWrittenAfter30SecondsOfRestOrByAForcedCollection) {
  StartWithStore();
  refptr<GSession> resting = Manager().Create(nullptr, 0, GStr("h"));
  refptr<GSession> busy = Manager().Create(nullptr, 0, GStr("h"));
  SetVariable(*resting, "v", "1");
  Journal();
  // At 29 s resting has been idle for 29 s and busy is touched anew, so neither is due. One second
  // later resting reaches 30 s and is written, while busy has rested for only 1 s and waits for
  // the forced collection.
  clock_.AdvanceMs(29 * 1000);
  global_->RefreshClock();
  SetVariable(*busy, "v", "2");
  // The row must get the time of the last use, not the time of the write, which comes a second
  // later.
  const int64_t busy_used = Now();
  busy->Touch(busy_used);
  Manager().GC(false, false);
  EXPECT_EQ(Journal(), Lines{}) << "used within the last 30 s";
  clock_.AdvanceMs(1000);
  global_->RefreshClock();
  Manager().GC(false, false);
  EXPECT_EQ(Journal(), Lines{"update " + resting->GetId()});
  Manager().GC(false, false);
  EXPECT_EQ(Journal(), Lines{}) << "written once";
  Manager().GC(false, true);
  EXPECT_EQ(Journal(), Lines{"update " + busy->GetId()});
  std::lock_guard<std::mutex> hold(table_.lock);
  EXPECT_EQ(table_.rows.at(busy->GetId()).last_used, busy_used);
}

TEST_F(SessionStoreManager, HalfTheConnectionLimitInUseHoldsTheWritesBackUnlessForced) {
  const struct {
    int32_t limit, active;
    // The cases fit active < limit / 2 in whole numbers: a limit of 15 gives 7, so 6 busy
    // connections let the write through and 7 hold it back. Limits of 0 and 1 give 0 and never let
    // an unforced write through.
    bool written;
  } cases[] = {{0, 0, false}, {1, 0, false}, {4, 1, true}, {4, 2, false}, {15, 6, true}, {15, 7, false}};
  for (const auto& c : cases) {
    // Without this the new application would read back the sessions of the round before.
    table_.rows.clear();
    StartWithStore();
    table_.connections_limit = c.limit;
    table_.active_connections = c.active;
    refptr<GSession> session = Manager().Create(nullptr, 0, GStr("h"));
    SetVariable(*session, "v", "1");
    // Well past the 30 s of rest, so that only the connections decide.
    clock_.AdvanceMs(60 * 1000);
    global_->RefreshClock();
    Journal();
    Manager().GC(false, false);
    EXPECT_EQ(Journal().size(), c.written ? 1u : 0u) << c.limit << "/" << c.active;
    // The forced collection writes what the first one held back and finds nothing to do where that
    // one wrote, so each round has one update in all.
    Manager().GC(false, true);
    EXPECT_EQ(Journal().size(), c.written ? 0u : 1u) << "forced: " << c.limit << "/" << c.active;
  }
}

TEST_F(SessionStoreManager, ARowDeletedBehindTheEngineDestroysItsSessionAtItsNextUpdate) {
  StartWithStore();
  refptr<GSession> session = Manager().Create(nullptr, 0, GStr("h"));
  {
    // The block ends before the collection below, whose update takes the same lock.
    std::lock_guard<std::mutex> hold(table_.lock);
    table_.rows.clear();
  }
  // An unchanged session is not written, so without a change the missing row would go unnoticed.
  SetVariable(*session, "v", "1");
  Manager().GC(false, true);
  EXPECT_TRUE(session->IsDestroyed());
  Journal();
  // The first collection only marks the session destroyed when its update finds no row. This one
  // takes it out of the manager and asks for the row's deletion, although the row is already gone.
  Manager().GC(false, false);
  EXPECT_EQ(Journal(), Lines{"delete " + session->GetId()});
  EXPECT_EQ(Manager().GetSize(), 0u);
}

TEST_F(SessionStoreManager, ARestartBringsBackScopeKeySavedUrlsAndTheUrlCounter) {
  StartWithStore();
  refptr<GSession> before = Manager().Create(nullptr, 0, GStr("10.0.0.9"));
  SetVariable(*before, "cart", "3 apples");
  const uint32_t first = before->SaveURL(GStr("/shop?step=1"), 0);
  const uint32_t second = before->SaveURL(GStr("/shop?step=2"), 0);
  const std::string id = before->GetId();
  const std::string key = before->GetKey();
  // The session was made for the old application, so the reference is dropped before that
  // application goes. Id and key were copied for the lookup after the restart.
  before = nullptr;
  StartWithStore();  // the final collection of the old engine wrote the changes
  refptr<GSession> after = Manager().Find((id + key).c_str(), SessionManager::kNoTouch);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->GetKey(), key);
  EXPECT_EQ(after->GetHost(), "10.0.0.9");
  EXPECT_EQ(Variable(*after, "cart"), "3 apples");
  EXPECT_EQ(after->FetchURL(first), "/shop?step=1");
  EXPECT_EQ(after->FetchURL(second), "/shop?step=2");
  // Numbering goes on after the largest restored number, so a new URL cannot take the number of a
  // saved one.
  EXPECT_EQ(global_->NextURLNumber(), static_cast<int32_t>(second) + 1);
}

TEST_F(SessionStoreManager, AReloadPurgesOldRowsLeavesBrokenOnesOutAndReportsAnUnreadableScope) {
  StartWithStore(1, {{"session_agelimit", "60"}});
  refptr<GSession> kept = Manager().Create(nullptr, 0, GStr("h"));
  const std::string good = Form(*kept);
  {
    std::lock_guard<std::mutex> hold(table_.lock);
    // The copy keeps the times of a fresh row, so the purge spares the three bad rows and they
    // reach the reader.
    StoredRow row = table_.rows.at(kept->GetId());
    row.data = "1;broken";
    table_.rows["bbbbbbbbbbbbbbb"] = row;
    row.has_data = false;
    table_.rows["ccccccccccccccc"] = row;
    row.has_data = true;
    // Cutting the empty braces leaves the count 0, and the added 1 turns it into 01, one variable,
    // whose holder has the unknown type q.
    row.data = good.substr(0, good.size() - 2) + "1{v" + '\0' + "q}";
    table_.rows["ddddddddddddddd"] = row;
  }
  kept = nullptr;
  // Now() reads the application's clock, so it is taken before the reset.
  const int64_t now = Now();
  global_.reset();
  // Emptied after the reset, so that entries from the old application's end are dropped too.
  Journal();
  StartWithStore(1, {{"session_agelimit", "60"}});
  EXPECT_EQ(Manager().GetSize(), 1u);
  // The age limit of 60 is in minutes, hence 3600 s. The purge comes before the read, so outdated
  // rows are not loaded.
  EXPECT_EQ(Journal(), (Lines{"purge " + std::to_string(now - 3600), "read"}));
  const std::string errors = EngineLog();
  EXPECT_EQ(CountOccurrences(errors, "Exception 'GFatalExc':\n\tError C005"), 1)
      << "only the unreadable scope is reported:\n" << errors;
}

}  // namespace
