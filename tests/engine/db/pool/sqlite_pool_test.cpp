// The pool of a context on a real SQLite file: the connection limit and its
// wait, collection of stale connections by the engine clock, hooks that run
// around each hand-out and return, and isolation checks at Init.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "engine/db/dialect/isolation_levels.h"
#include "tests/engine/db/pool/pool_fixture.h"
#include "engine/values/scopes/gscope.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_values_thread.h"

namespace {

class SqlitePoolTest : public DbTest {
 protected:
  std::string Database() const { return dir_ / "pool.db"; }
  // Each call registers another data source under a new name, though all of them open the same
  // file.
  std::string Source() { return NewDataSource("Driver=SQLite3\nDatabase=" + Database() + "\nTimeout=2000\n"); }

  TestOdbcDrivers drivers_;
  TempDir dir_;
  // Members are destroyed in reverse order, so the environment goes before the directory holding
  // the database file, and the driver registration goes last.
  GDBEnv env_;
};

TEST_F(SqlitePoolTest, AThirdConnectionWaitsForASlotThenFailsOrGetsTheReleasedOne) {
  ScopedRegistry registry(PoolContextKey("two", "\"database source\"=\"" + Source() + "\"\n"
                                                "\"connections limit\"=dword:00000002\n"));
  refptr<GDBContext> context = RegistryContext(env_, "two");
  // Nobody releases a connection during the first over-limit take, so it runs out the whole wait;
  // 300 ms keeps that short.
  context->SetSlotWaitMs(300);
  GDBConn* first = context->GetDBConn(nullptr, false, nullptr);
  GDBConn* second = context->GetDBConn(nullptr, false, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(context->GetActiveConnections(), 2);

  auto error = Raised<GFatalExc>([&] { context->GetDBConn(nullptr, false, nullptr); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetError()->GetCode(), "D016");

  // The second over-limit take is meant to succeed, so its wait is long enough for a slow
  // releasing thread not to turn it into a D016.
  context->SetSlotWaitMs(10000);
  // The promise holds the releasing thread back until just before the third take. The release may
  // still land before that take starts or while it waits; both orders must hand over the same
  // connection.
  std::promise<void> waiting;
  std::thread releaser([&] {
    waiting.get_future().wait();
    context->ReleaseDBConn(second, GDBContext::kPoolByDefault, false);
  });
  waiting.set_value();
  GDBConn* third = context->GetDBConn(nullptr, false, nullptr);
  releaser.join();
  EXPECT_EQ(third, second) << "the released connection is reused";
  // A peak of 2 shows that the third take opened no connection beyond the limit.
  EXPECT_EQ(context->GetPeakConnections(), 2);
  context->ReleaseDBConn(first, GDBContext::kPoolByDefault, false);
  // This connection is closed instead of pooled, so only `first` is left idle.
  context->ReleaseDBConn(third, GDBContext::kPoolNever, false);
  EXPECT_EQ(context->GetIdleConnections(), 1);
  EXPECT_EQ(context->GetActiveConnections(), 0);
}

TEST_F(SqlitePoolTest, CollectionDropsConnectionsIdleMoreThan600Seconds) {
  // The fake clock is in place before the context exists, so the time of last use and the time of
  // collection come from the same clock and move only through AdvanceMs.
  FakeClock clock(2026, 3, 1, 12, 0, 0);
  ScopedClock use_clock(clock);
  ScopedRegistry registry(PoolContextKey("gc", "\"database source\"=\"" + Source() + "\"\n"));
  refptr<GDBContext> context = RegistryContext(env_, "gc");
  GDBConn* conn = context->GetDBConn(nullptr, false, nullptr);
  conn->GetHandle();  // last use: now
  context->ReleaseDBConn(conn, GDBContext::kPoolByDefault, false);
  // The limit itself is tested from both sides: at exactly 600 s the connection survives
  // collection, and one second more makes it stale.
  clock.AdvanceMs(600 * 1000);
  context->GC();
  EXPECT_EQ(context->GetIdleConnections(), 1) << "600 s idle stays";
  clock.AdvanceMs(1000);
  context->GC();
  EXPECT_EQ(context->GetIdleConnections(), 0) << "601 s idle goes";
  EXPECT_EQ(context->GetActiveConnections(), 0);
}

// The exit hook's row has to be committed before the connection is handed out again. Otherwise the
// rollback of the next user, who gets the same transaction, would take 'exit' away along with
// 'user'.
TEST_F(SqlitePoolTest, ConnExitWorkSurvivesTheNextUsersRollback) {
  const std::string source = Source();
  {
    refptr<GDBContext> setup = ConnectionContext(env_, SqliteConnectionString(Database()));
    GDBConn conn(setup.get());
    RunSQL(conn, "CREATE TABLE hook_log (what VARCHAR(20))");
    conn.Transact(GDBConn::kCommit);
  }
  ScopedRegistry registry(PoolContextKey("hooks", "\"database source\"=\"" + source + "\"\n"
                                                  "\"conn_exit\"=\"INSERT INTO hook_log VALUES ('exit')\"\n"
                                                  "\"trans_init\"=hex(7):20,00,00,00,20,00,00,00,00,00\n"));
  refptr<GDBContext> context = RegistryContext(env_, "hooks");
  GDBConn* conn = context->GetDBConn(nullptr, true, nullptr);
  context->ReleaseDBConn(conn, GDBContext::kPoolByDefault, true);
  // The release above has run the exit hook; from here on the test plays the next user of the
  // pool.
  conn = context->GetDBConn(nullptr, true, nullptr);
  RunSQL(*conn, "INSERT INTO hook_log VALUES ('user')");
  conn->Transact(GDBConn::kRollback);
  // The rollback removed 'user' and nothing else, so the concatenated column reads just "exit".
  EXPECT_EQ(ScalarOf(*conn, "SELECT group_concat(what) FROM hook_log"), "exit");
  context->ReleaseDBConn(conn, GDBContext::kPoolNever, true);
}

// Both ways of putting a value into hook SQL are covered by one INSERT: '$who' is a whole literal
// and becomes a bound parameter, while 'a$who b' has the value written inside the literal, where
// its quote must be escaped. If either failed, the value would end the literal early and the rest
// of it would run as SQL.
TEST_F(SqlitePoolTest, AQuoteInARequestValueStaysData) {
  const std::string source = Source();
  {
    refptr<GDBContext> setup = ConnectionContext(env_, SqliteConnectionString(Database()));
    GDBConn conn(setup.get());
    RunSQL(conn, "CREATE TABLE hook_log (what VARCHAR(80))");
    conn.Transact(GDBConn::kCommit);
  }
  // The hook looks up $who through the request's scope stack when a connection is taken, so the
  // thread, the scope and the variable have to be set up before GetDBConn.
  FakeValuesThread values;
  refptr<GScope> var = new GScope("var");
  values.request->GetScopeStack().PushScope(var.get());
  const std::string hostile = "x'); DROP TABLE hook_log; --";
  refptr<ZenItem> who = new ZenItem(hostile.c_str());
  var->SetVariable("who", who.get(), true);
  ScopedRegistry registry(PoolContextKey("hooks", "\"database source\"=\"" + source + "\"\n"
                                                  "\"conn_init\"=\"INSERT INTO hook_log VALUES ('$who'), ('a$who b')\"\n"));
  refptr<GDBContext> context = RegistryContext(env_, "hooks");
  GDBConn* conn = context->GetDBConn(nullptr, false, nullptr);
  // The table still exists and holds two rows, each with the value character for character, the
  // second between "a" and " b".
  EXPECT_EQ(ScalarOf(*conn, "SELECT group_concat(what, '|') FROM hook_log"), hostile + "|a" + hostile + " b");
  context->ReleaseDBConn(conn, GDBContext::kPoolNever, false);
}

// With a limit of 1, a slot kept by the first failed take would leave none for the second, which
// would then fail with D016 instead of the hook's own error. That is why the loop runs twice and
// checks the code each time.
TEST_F(SqlitePoolTest, AFailingInitHookFreesItsSlot) {
  ScopedRegistry registry(PoolContextKey("bad", "\"database source\"=\"" + Source() + "\"\n"
                                                "\"connections limit\"=dword:00000001\n"
                                                "\"conn_init\"=\"INSERT INTO no_such_table VALUES (1)\"\n"));
  refptr<GDBContext> context = RegistryContext(env_, "bad");
  context->SetSlotWaitMs(100);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto error = Raised<GFatalExc>([&] { context->GetDBConn(nullptr, false, nullptr); });
    ASSERT_TRUE(error);
    EXPECT_NE(error->GetError()->GetCode(), "D016") << "attempt " << attempt << " found the slot taken";
    EXPECT_EQ(Attr(error->GetError(), "context"), "bad");
  }
  EXPECT_EQ(context->GetActiveConnections(), 0);
}

// The level 8 from the registry reads back as serializable once Init has checked it against the
// driver.
TEST_F(SqlitePoolTest, InitLearnsTheDatabaseAndItsIsolation) {
  ScopedRegistry registry(PoolContextKey("init", "\"database source\"=\"" + Source() + "\"\n"
                                                 "\"transaction isolation\"=dword:00000008\n"));
  refptr<GDBContext> context = RegistryContext(env_, "init");
  context->Init(nullptr);
  EXPECT_EQ(context->GetDBMSName(), "SQLite");
  EXPECT_EQ(context->GetDefaultIsolation(), kIsolationSerializable);
  // Init keeps the connection it opened and leaves it idle. The display therefore counts 1
  // current, 1 idle and 1 peak, and the limit of 15 applies because the registry key sets none.
  EXPECT_EQ(context->GetIdleConnections(), 1);
  const std::string display = context->Display(1).str();
  EXPECT_NE(display.find("<h3>Context #1: 'init'</h3>"), std::string::npos) << display;
  EXPECT_NE(display.find("DB Connections       1/1/1/15 (current/idle/peak/limit)"), std::string::npos) << display;
  EXPECT_NE(display.find("Default isolation:   serializable"), std::string::npos) << display;
}

}  // namespace
