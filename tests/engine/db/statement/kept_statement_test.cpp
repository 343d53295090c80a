// Statements a connection keeps prepared for their texts (ExecKept), over
// the scripted driver: what is prepared once and executed per use, what is
// never kept, and what is freed before the connection disconnects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/db/connection/kept_statements.h"
#include "tests/engine/db/statement/fake_statement_fixture.h"

namespace {

class KeptStatementTest : public FakeStatementTest {
 protected:
  // Runs `sql` through ExecKept on a statement of its own.
  void RunKept(const char* sql) {
    // The destructor gives the kept statement back when this call ends, so the next call with the
    // same text can take it instead of preparing another.
    GDBStmt stmt(*conn_);
    stmt.ExecKept(GStr(sql));
  }
  int Prepares(const std::string& sql) { return odbc_.Count("SQLPrepare " + sql); }
};

TEST_F(KeptStatementTest, ATextIsPreparedOnceAndExecutedAtEachUse) {
  for (int i = 0; i < 3; ++i) RunKept("SELECT a FROM t");
  RunKept("SELECT b FROM t");
  EXPECT_EQ(Prepares("SELECT a FROM t"), 1);
  EXPECT_EQ(Prepares("SELECT b FROM t"), 1);
  // Three uses of the first text and one of the second make four executions on only two prepares.
  EXPECT_EQ(odbc_.Count("SQLExecute"), 4);
  EXPECT_EQ(odbc_.Count("SQLExecDirect"), 0);
  EXPECT_EQ(conn_->GetKeptStatements().Count(), 2u);
}

TEST_F(KeptStatementTest, ANestedUseOfTheSameTextPreparesItsOwnAndOneIsKept) {
  {
    GDBStmt outer(*conn_);
    outer.ExecKept(GStr("SELECT a FROM t"));
    GDBStmt inner(*conn_);
    inner.ExecKept(GStr("SELECT a FROM t"));
    // The outer statement still holds the kept handle, so the inner one cannot share it without
    // running over the outer's result.
    EXPECT_NE(inner.GetHandle(), outer.GetHandle());
  }
  EXPECT_EQ(Prepares("SELECT a FROM t"), 2);
  // Both statements end at the brace above, and of the two prepared for this text one stays.
  EXPECT_EQ(conn_->GetKeptStatements().Count(), 1u);
  RunKept("SELECT a FROM t");
  // The count is still 2 because this later use took the one that stayed.
  EXPECT_EQ(Prepares("SELECT a FROM t"), 2);
}

TEST_F(KeptStatementTest, TextsOfSeveralStatementsRunDirectlyAndAreNotKept) {
  RunKept("UPDATE t SET a = 1; SELECT a FROM t");
  EXPECT_EQ(Executions("UPDATE t SET a = 1; SELECT a FROM t"), 1);
  // A zero count for the bare call shows that the text went straight to direct execution, not that
  // a prepared statement was dropped afterwards.
  EXPECT_EQ(odbc_.Count("SQLPrepare"), 0);
  EXPECT_EQ(conn_->GetKeptStatements().Count(), 0u);
}

TEST_F(KeptStatementTest, AFailedExecutionFreesTheStatementInsteadOfKeepingIt) {
  RunKept("SELECT a FROM t");
  // The run above left a statement kept, so the scripted error hits a reused one, which is the
  // case where something has to be taken out.
  odbc_.Script("SQLExecute", {SQL_ERROR, {{"42S02", 1, "no such table: t"}}});
  EXPECT_NE(Raised<GSQLExc>([&] { RunKept("SELECT a FROM t"); }), nullptr);
  EXPECT_EQ(conn_->GetKeptStatements().Count(), 0u);
  RunKept("SELECT a FROM t");
  // The failing run reused the first prepare, so only the run after it adds one: 1 + 0 + 1.
  EXPECT_EQ(Prepares("SELECT a FROM t"), 2);
}

TEST_F(KeptStatementTest, AFailedPrepareKeepsNothing) {
  odbc_.Script("SQLPrepare", {SQL_ERROR, {{"42000", 1, "syntax error"}}});
  EXPECT_NE(Raised<GSQLExc>([&] { RunKept("SELEC a FROM t"); }), nullptr);
  EXPECT_EQ(conn_->GetKeptStatements().Count(), 0u);
  // The error leaves ExecKept before anything is executed.
  EXPECT_EQ(odbc_.Count("SQLExecute"), 0);
}

TEST_F(KeptStatementTest, ASchemaChangeTheContextLearntOfMakesTheTextPreparedAgain) {
  RunKept("SELECT a FROM t");
  // Only the context is told here; the kept statement belongs to the connection and is found to be
  // outdated at its next use.
  context_->NoteSchemaChange();
  RunKept("SELECT a FROM t");
  RunKept("SELECT a FROM t");
  EXPECT_EQ(Prepares("SELECT a FROM t"), 2);
  // The new statement replaces the outdated one rather than standing beside it, and the third run
  // reuses it, hence two prepares.
  EXPECT_EQ(conn_->GetKeptStatements().Count(), 1u);
}

TEST_F(KeptStatementTest, TheStatementTurningToAnotherTextGivesTheKeptOneBackAndUsesItsOwn) {
  GDBStmt stmt(*conn_);
  // Noted before ExecKept, because GetHandle answers the kept handle for as long as one is in use.
  const SQLHSTMT own = stmt.GetHandle();
  stmt.ExecKept(GStr("SELECT a FROM t"));
  EXPECT_NE(stmt.GetHandle(), own);
  stmt.ExecDirect(GStr("DELETE FROM t"));
  EXPECT_EQ(stmt.GetHandle(), own);
  // The kept statement is back with the connection while `stmt` is still alive, so giving back
  // does not wait for the destructor.
  EXPECT_EQ(conn_->GetKeptStatements().Count(), 1u);
  // Moves `stmt` off its own handle again; otherwise the check after Tables would hold without any
  // switch.
  stmt.ExecKept(GStr("SELECT a FROM t"));
  stmt.Tables("'TABLE'");
  EXPECT_EQ(stmt.GetHandle(), own) << "a catalog call runs on the own handle";
}

// Statements prepared under another query timeout do not carry the one asked for.
TEST_F(KeptStatementTest, AKeptStatementServesOnlyTheSameQueryTimeout) {
  RunKept("SELECT a FROM t");
  {
    GDBStmt stmt(*conn_);
    // Must come before ExecKept, which compares the timeout when it looks for a kept statement.
    stmt.SetQueryTimeout(7);
    stmt.ExecKept(GStr("SELECT a FROM t"));
  }
  EXPECT_EQ(Prepares("SELECT a FROM t"), 2);
  RunKept("SELECT a FROM t");
  // The use with 7 left no statement with the default timeout behind, so going back prepares once
  // more: 1 + 1 + 1.
  EXPECT_EQ(Prepares("SELECT a FROM t"), 3);
}

TEST_F(KeptStatementTest, TheConnectionFreesWhatItKeepsBeforeItDisconnects) {
  RunKept("SELECT a FROM t");
  RunKept("SELECT b FROM t");
  conn_.reset();
  // The fake driver outlives the connection, so its log now holds the whole teardown in call
  // order.
  const std::vector<std::string> calls = odbc_.Calls();
  const auto disconnect = std::find(calls.begin(), calls.end(), "SQLDisconnect");
  // An assertion that stops the test, since both counts below split the log at this call.
  ASSERT_NE(disconnect, calls.end());
  // Two kept statements and the two statements' own handles.
  EXPECT_EQ(std::count(calls.begin(), disconnect, "SQLFreeHandle STMT"), 4);
  EXPECT_EQ(std::count(disconnect, calls.end(), "SQLFreeHandle STMT"), 0);
}

TEST_F(KeptStatementTest, AtMostTheLimitIsKeptTheLeastRecentlyUsedGoingFirst) {
  // The bound is inclusive, so one text more than the limit runs and "SELECT 0", the oldest, has
  // to go.
  for (size_t i = 0; i <= KeptStatements::kMostKept; ++i) {
    RunKept(("SELECT " + std::to_string(i)).c_str());
  }
  EXPECT_EQ(conn_->GetKeptStatements().Count(), KeptStatements::kMostKept);
  RunKept("SELECT 0");
  EXPECT_EQ(Prepares("SELECT 0"), 2) << "the first text was freed for the last";
  RunKept(("SELECT " + std::to_string(KeptStatements::kMostKept)).c_str());
  // Bringing "SELECT 0" back pushed out the oldest text of that moment, while the last one of the
  // loop stayed and needs no second prepare.
  EXPECT_EQ(Prepares("SELECT " + std::to_string(KeptStatements::kMostKept)), 1);
}

}  // namespace
