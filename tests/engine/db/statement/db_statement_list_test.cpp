// The statements of a thread that the background pass may cancel.
#include "engine/db/statement/db_statement_list.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/db/statement/fake_statement_fixture.h"

namespace {

// Two conditions must both hold before a statement is cancelled: the request is gone, and the
// database is one that allows it. SQLite meets only the first, so its count stays 0.
TEST(DBStatementListCancel, OnlyDatabasesThatAllowItAreCancelledFromAnotherThread) {
  const struct {
    const char* dbms;
    bool cancelled;
  } cases[] = {{"PostgreSQL", true}, {"Microsoft SQL Server", true}, {"SQLite", false}};
  for (const auto& c : cases) {
    FakeOdbc odbc;
    odbc.SetInfoText(SQL_DBMS_NAME, c.dbms);
    odbc.KeepAttribute(SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF);  // a synchronous driver
    GDBEnv env(odbc);
    refptr<GDBContext> context = ConnectionContext(env, "Driver=Fake");
    GDBConn conn(context.get());
    FakeDBThread thread;
    // Statements enter the list of the thread current when they are created, so the fake thread is
    // installed before either of them.
    ScopedDBThread use(thread);
    GDBStmt first(conn);
    GDBStmt second(conn);
    ASSERT_EQ(thread.statements.Count(), 2) << c.dbms;

    thread.CancelIfRequestGone();
    EXPECT_EQ(odbc.Count("SQLCancel"), 0) << c.dbms << ": the client is still there";
    thread.request_gone = true;
    thread.CancelIfRequestGone();
    // Both open statements are cancelled, one SQLCancel each, and the owner's trace gets one line
    // for each.
    EXPECT_EQ(odbc.Count("SQLCancel"), c.cancelled ? 2 : 0) << c.dbms;
    EXPECT_EQ(thread.owner_trace.size(), c.cancelled ? 2u : 0u) << c.dbms;
    if (c.cancelled) {
      EXPECT_EQ(thread.owner_trace[0], "### active dbstatement cancelled from background thread ###");
    }
  }
}

TEST(DBStatementListCancel, AStatementLeavesTheListAtItsEnd) {
  FakeOdbc odbc;
  odbc.KeepAttribute(SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF);
  GDBEnv env(odbc);
  refptr<GDBContext> context = ConnectionContext(env, "Driver=Fake");
  GDBConn conn(context.get());
  FakeDBThread thread;
  ScopedDBThread use(thread);
  {
    // The inner block ends the statement before the request goes away.
    GDBStmt stmt(conn);
    EXPECT_EQ(thread.statements.Count(), 1);
  }
  EXPECT_EQ(thread.statements.Count(), 0);
  thread.request_gone = true;
  // With the list empty again there is nothing to cancel. An entry left behind would make this
  // pass reach a statement that no longer exists.
  thread.CancelIfRequestGone();
  EXPECT_EQ(odbc.Count("SQLCancel"), 0);
}

}  // namespace
