// The connection calls that run statements: the server's id of the
// connection and the deadlock priority, per database system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/db/connection/gdbconn.h"
#include "tests/engine/db/statement/fake_statement_fixture.h"

namespace {

// The name passed to the base chooses the SQL Server dialect. The base has already connected and
// cleared the recorded calls, so the tests see only what their own calls send.
class SqlServerSessionTest : public FakeStatementTest {
 protected:
  SqlServerSessionTest() : FakeStatementTest("Microsoft SQL Server") {}
};

TEST_F(SqlServerSessionTest, TheConnectionIdQueryIsFollowedByARollback) {
  conn_->GetConnectionID();
  std::vector<std::string> calls = odbc_.Calls();
  // Keeps the calls that start with one of the four names, so handle and attribute calls don't
  // disturb the comparison of the order.
  std::erase_if(calls, [](const std::string& call) {
    for (const char* kept : {"SQLExecDirect", "SQLBindCol", "SQLFetch", "SQLEndTran"}) {
      if (call.rfind(kept, 0) == 0) return false;
    }
    return true;
  });
  const std::vector<std::string> expected = {"SQLExecDirect SELECT @@SPID", "SQLBindCol 1", "SQLFetch",
                                             "SQLEndTran ROLLBACK"};
  EXPECT_EQ(calls, expected);
}

// The failure stays inside GetConnectionID: the caller gets 0 instead of an exception, and the
// link failure marks the connection as broken.
TEST_F(SqlServerSessionTest, AFailedIdQueryIsDropped) {
  odbc_.Script("SQLExecDirect", {SQL_ERROR, {{"08S01", 0, "[x]Communication link failure"}}});
  EXPECT_EQ(conn_->GetConnectionID(), 0);
  EXPECT_TRUE(conn_->IsBroken());
  EXPECT_EQ(odbc_.Count("SQLEndTran ROLLBACK"), 1) << "a broken connection still rolls back";
}

TEST_F(SqlServerSessionTest, TheDeadlockPriorityIsSentOnlyInAFormTheServerDefines) {
  conn_->SetDeadlockPriority(GStr("LOW"));
  conn_->SetDeadlockPriority(GStr("-5"));
  conn_->SetDeadlockPriority(GStr("LOW; DROP TABLE orders"));
  conn_->SetDeadlockPriority(GStr("11"));
  EXPECT_EQ(Executions("SET DEADLOCK_PRIORITY LOW"), 1);
  EXPECT_EQ(Executions("SET DEADLOCK_PRIORITY -5"), 1);
  // Two executions for four calls: a refused value is not sent in any form. SQL Server's numeric
  // priorities run from -10 to 10, so 11 is just outside.
  EXPECT_EQ(Executions(""), 2);
  EXPECT_NE(ErrorLog().find("refused the deadlock priority 'LOW; DROP TABLE orders'"), std::string::npos);
  EXPECT_NE(ErrorLog().find("refused the deadlock priority '11'"), std::string::npos);
}

// An exception leaving SetDeadlockPriority would fail this test, so the error has to end inside
// the call.
TEST_F(SqlServerSessionTest, AFailedPriorityIsDropped) {
  odbc_.Script("SQLExecDirect", {SQL_ERROR, {{"42000", 0, "[x]Incorrect syntax"}}});
  conn_->SetDeadlockPriority(GStr("HIGH"));
  EXPECT_EQ(Executions("SET DEADLOCK_PRIORITY HIGH"), 1);
}

TEST(ServerSessionPerSystem, EachSystemReadsItsIdItsOwnWayAndOnlySqlServerTakesAPriority) {
  const struct {
    const char* dbms;
    const char* id_query;  // null: none
    bool priority_sent;
  } cases[] = {
      {"Microsoft SQL Server", "SELECT @@SPID", true},
      {"Adaptive Server Anywhere", "SELECT connection_property('number')", false},
      {"PostgreSQL", "SELECT pg_backend_pid()", false},
      {"SQLite", nullptr, false},
      {"Oracle", nullptr, false},
  };
  for (const auto& c : cases) {
    // Every system gets its own driver, so the counts below start from nothing.
    FakeOdbc odbc;
    odbc.SetInfoText(SQL_DBMS_NAME, c.dbms);
    GDBEnv env(odbc);
    refptr<GDBContext> context = ConnectionContext(env, "Driver=Fake");
    GDBConn conn(context.get());
    conn.GetHandle();
    // Connecting may run statements of its own, such as PostgreSQL's client_encoding, which must
    // not be counted.
    odbc.ClearCalls();
    conn.GetConnectionID();
    conn.SetDeadlockPriority(GStr("NORMAL"));
    EXPECT_EQ(odbc.Count("SQLExecDirect SELECT"), c.id_query ? 1 : 0) << c.dbms;
    if (c.id_query) {
      EXPECT_EQ(odbc.Count(std::string("SQLExecDirect ") + c.id_query), 1) << c.dbms;
    }
    EXPECT_EQ(odbc.Count("SQLExecDirect SET DEADLOCK_PRIORITY NORMAL"), c.priority_sent ? 1 : 0) << c.dbms;
    // SQL Server runs both statements and still ends just one transaction: the rollback belongs to
    // the id query, and setting the priority adds none.
    EXPECT_EQ(odbc.Count("SQLEndTran"), c.id_query ? 1 : 0) << c.dbms << ": nothing is sent without a query";
  }
}

}  // namespace
