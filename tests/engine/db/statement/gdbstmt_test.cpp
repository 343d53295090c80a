// GDBStmt against the scripted driver: the calls it makes, its modes, its
// errors, the deadlock-victim retry and its end.
#include "engine/db/statement/gdbstmt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/db/connection/gdbconn.h"
#include "tests/engine/db/statement/fake_statement_fixture.h"

namespace {

// State 40001 with native error 1205, SQL Server's number for a deadlock victim. The retry tests
// expect it to be raised as D032 once no attempt is left.
const FakeOdbc::Outcome kDeadlock = {SQL_ERROR, {{"40001", 1205, "[x]Transaction was deadlocked"}}};

// Tests script outcomes per ODBC function, which the driver hands out one per call in the order
// given; a call with nothing scripted succeeds. They then compare the recorded calls, where an
// attribute appears as number=value, with the statement's mode, text and errors.
class GDBStmtTest : public FakeStatementTest {};

TEST_F(GDBStmtTest, TheConnectionFormSetsTheContextsTimeoutAndRunsAsynchronouslyWhereTheOptionHolds) {
  GDBStmt stmt(*conn_);
  const std::vector<std::string> expected = {
      "SQLAllocHandle STMT",
      "SQLSetStmtAttr 0=60",  // the context's query timeout
      "SQLSetStmtAttr 4=1",   // asynchronous
      "SQLGetStmtAttr 4",     // ... and read back on
  };
  EXPECT_EQ(odbc_.Calls(), expected);
  EXPECT_EQ(stmt.GetAsyncMode(), GDBStmt::kAsyncStatement);
  // While the asynchronous option holds, the statement is not registered with its thread; the next
  // test shows the modes where it is.
  EXPECT_EQ(thread_.statements.Count(), 0);
}

// The statement option is tried first, then the connection option, and registration with the
// thread is what remains. An option counts as held only if it also reads back as on.
TEST_F(GDBStmtTest, AnAsynchronousOptionThatDoesNotHoldLeavesTheStatementRegisteredWithItsThread) {
  struct Case {
    const char* name;
    bool statement_refused;     // SQLSetStmtAttr fails
    bool connection_refused;    // SQLSetConnectAttr fails
    bool accepted_but_ignored;  // the option is taken and reads back off (SQLite, psqlODBC)
    int mode;
  };
  const Case cases[] = {
      {"statement option", false, false, false, GDBStmt::kAsyncStatement},
      {"connection option", true, false, false, GDBStmt::kAsyncConnection},
      {"neither", true, true, false, GDBStmt::kAsyncRegistered},
      {"accepted and ignored", false, false, true, GDBStmt::kAsyncRegistered},
  };
  for (const Case& c : cases) {
    FakeOdbc odbc;
    GDBEnv env(odbc);
    refptr<GDBContext> context = ConnectionContext(env, "Driver=Fake");
    GDBConn conn(context.get());
    conn.GetHandle();
    const FakeOdbc::Outcome refused = {SQL_ERROR, {{"S1092", 0, "[x]Option type out of range"}}};
    if (c.statement_refused) {
      // The constructor sets the query timeout before the asynchronous option, so this success is
      // used up by the timeout and the refusal after it meets the option.
      odbc.Script("SQLSetStmtAttr", {});  // the query timeout
      odbc.Script("SQLSetStmtAttr", refused);
    }
    if (c.connection_refused) odbc.Script("SQLSetConnectAttr", refused);
    if (c.accepted_but_ignored) {
      // The attribute keeps reading back as off whatever is set, so the success scripted for
      // setting it must not be enough to choose the asynchronous mode.
      odbc.KeepAttribute(SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF);
      odbc.Script("SQLSetStmtAttr", {});
      odbc.Script("SQLSetStmtAttr", {SQL_SUCCESS_WITH_INFO, {{"01S02", 0, "[SQLite]option value changed"}}});
    }
    {
      // The inner block ends the statement before the checks below, which look at what its
      // destructor did.
      GDBStmt stmt(conn);
      EXPECT_EQ(stmt.GetAsyncMode(), c.mode) << c.name;
      EXPECT_EQ(thread_.statements.Count(), c.mode == GDBStmt::kAsyncRegistered ? 1 : 0) << c.name;
    }
    EXPECT_EQ(thread_.statements.Count(), 0) << c.name;
    // The option is switched off once, on the statement or on the connection, wherever it was
    // held. A registered statement has nothing to switch off.
    const int switched_off = odbc.Count("SQLSetStmtAttr 4=0") + odbc.Count("SQLSetConnectAttr 4=0");
    EXPECT_EQ(switched_off, c.mode == GDBStmt::kAsyncRegistered ? 0 : 1) << c.name;
    EXPECT_EQ(odbc.Count("SQLFreeHandle STMT"), 1) << c.name;
  }
}

// The transaction's 7 seconds win over the context's 60, and SetQueryTimeout later sends its own
// value with a single call.
TEST_F(GDBStmtTest, TheQueryTimeoutComesFromTheTransactionElseTheContext) {
  thread_.transaction_query_timeout = 7;
  { GDBStmt stmt(*conn_); }
  EXPECT_EQ(odbc_.Count("SQLSetStmtAttr 0=7"), 1);
  GDBStmt stmt(*conn_);
  odbc_.ClearCalls();
  stmt.SetQueryTimeout(3);
  EXPECT_EQ(odbc_.Calls(), std::vector<std::string>{"SQLSetStmtAttr 0=3"});
}

TEST_F(GDBStmtTest, ADriverThatRefusesTheContextsTimeoutIsNotAskedAgain) {
  // The timeout is the first attribute a new statement sets, so this refusal hits it and not the
  // asynchronous option.
  odbc_.Script("SQLSetStmtAttr", {SQL_ERROR, {{"S1C00", 0, "[x]Driver not capable"}}});
  { GDBStmt stmt(*conn_); }
  EXPECT_NE(ErrorLog().find("GDBStmt::GDBStmt: Couldn't set a query-timeout. (context test)"), std::string::npos);
  // The refusal is remembered in the context as -1, so it holds for later statements of that
  // context and not just for this one.
  EXPECT_EQ(context_->GetQueryTimeout(), -1);
  context_->CheckSanity();  // the change was recorded, not taken for corruption
  odbc_.ClearCalls();
  { GDBStmt stmt(*conn_); }
  // The text stops after the equals sign, so a timeout of any value would be counted.
  EXPECT_EQ(odbc_.Count("SQLSetStmtAttr 0="), 0);
}

// SQL_NO_DATA, the answer to an UPDATE that touches no row, is returned like a success and counts
// as a statement too, which makes three.
TEST_F(GDBStmtTest, ExecDirectCountsTheStatementAndReturnsWhatTheDriverAnswers) {
  GDBStmt stmt(*conn_);
  const SQLRETURN answers[] = {SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_NO_DATA};
  for (SQLRETURN answer : answers) {
    odbc_.Script("SQLExecDirect", {answer, {}});
    EXPECT_EQ(stmt.ExecDirect(GStr("UPDATE t SET a = 1")), answer);
  }
  EXPECT_EQ(conn_->GetStatementCount(), 3);
  EXPECT_TRUE(conn_->IsTransactionActive());
  EXPECT_EQ(stmt.GetSQL(), "UPDATE t SET a = 1");
}

// The same failure reaches the caller in two ways: as the raised exception with the engine's code,
// here D019 for state 42S02, and as the statement's last error with the driver's state and the SQL
// text.
TEST_F(GDBStmtTest, AFailedCallBecomesTheStatementsLastErrorAndRaises) {
  GDBStmt stmt(*conn_);
  odbc_.Script("SQLExecDirect", {SQL_ERROR, {{"42S02", 208, "[x]Invalid object name 'nothere'"}}});
  std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { stmt.ExecDirect(GStr("SELECT * FROM nothere")); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode(), "D019");
  EXPECT_EQ(Attr(raised->GetError(), "operation"), "SQLExecDirect");
  ASSERT_TRUE(stmt.GetLastError());
  EXPECT_EQ(stmt.GetLastError()->GetStatus(), "42S02");
  EXPECT_EQ(stmt.GetLastError()->GetLastSql(), "SELECT * FROM nothere");
  // A code no statement call answers alone is a failure too.
  odbc_.Script("SQLExecDirect", {SQL_NEED_DATA, {}});
  EXPECT_TRUE(Raised<GSQLExc>([&] { stmt.ExecDirect(GStr("SELECT 1")); }));
}

TEST_F(GDBStmtTest, AToleratedStateReturnsTheFailureWithoutRaising) {
  GDBStmt stmt(*conn_);
  odbc_.Script("SQLExecDirect", {SQL_ERROR, {{"42501", 0, "[x]permission denied for table t"}}});
  // The last argument names the one state to tolerate. The -1 before it leaves the deadlock mode
  // to the application parameter.
  EXPECT_EQ(stmt.ExecDirect(GStr("SELECT * FROM t WHERE 1 = 2"), -1, "42501"), SQL_ERROR);
  EXPECT_TRUE(stmt.GetLastError()->HasState("42501"));
  odbc_.Script("SQLExecDirect", {SQL_ERROR, {{"42S02", 0, "[x]no such table"}}});
  // Another state, 42S02, still raises although a tolerated state was given.
  EXPECT_TRUE(Raised<GSQLExc>([&] { stmt.ExecDirect(GStr("SELECT * FROM u WHERE 1 = 2"), -1, "42501"); }));
}

// Mode 0 never retries. Mode 1 retries once, and only the first statement of a transaction. Mode 2
// makes up to five attempts while the transaction has changed no rows, and otherwise follows the
// rule of mode 1. Repeating a later statement after changes could lose the work done before it.
TEST_F(GDBStmtTest, DeadlockVictimsAreRetriedOnlyWhenThatIsSafe) {
  struct Case {
    const char* name;
    int mode;                // the argument
    const char* mode_param;  // "deadlock_mode"
    int32_t earlier_statements;
    int32_t earlier_rows;
    int executions;  // each one a deadlock victim, unless the last succeeds
    bool raises;
  };
  // One more attempt than expected would find no deadlock scripted and
  // succeed, so a case that raises also shows that the retries stopped.
  const Case cases[] = {
      {"mode 0 never retries", 0, "", 0, 0, 1, true},
      {"mode 1: a first statement once", 1, "", 0, 0, 2, true},
      {"mode 1: a later statement never", 1, "", 1, 0, 1, true},
      {"mode 1: the retry succeeds", 1, "", 0, 0, 2, false},
      {"mode 2: no rows changed, five attempts", 2, "", 1, 0, 5, true},
      {"mode 2: rows changed, a later statement", 2, "", 1, 4, 1, true},
      {"mode 2: rows changed, a first statement once", 2, "", 0, 4, 2, true},
      {"the parameter when the argument is below 0", -1, "2", 1, 0, 5, true},
      {"no parameter: mode 0", -1, "", 0, 0, 1, true},
  };
  for (const Case& c : cases) {
    thread_.SetParam("deadlock_mode", c.mode_param);
    // The rollback ends the previous case's transaction, so that AddWork sets the counts from
    // zero. The calls are cleared afterwards, or this rollback would show up in the SQLEndTran
    // count below.
    conn_->Transact(GDBConn::kRollback);
    conn_->AddWork(c.earlier_statements, c.earlier_rows);
    odbc_.ClearCalls();
    // With two executions, a case that raises needs two deadlocks. One that succeeds needs only
    // one, and its second execution finds nothing scripted.
    const int deadlocks = c.raises ? c.executions : c.executions - 1;
    for (int i = 0; i < deadlocks; ++i) odbc_.Script("SQLExecDirect", kDeadlock);
    GDBStmt stmt(*conn_);
    std::unique_ptr<GSQLExc> raised;
    try {
      stmt.ExecDirect(GStr("UPDATE stock SET n = n - 1"), c.mode);
    } catch (GSQLExc* e) {
      raised.reset(e);
    }
    EXPECT_EQ(Executions("UPDATE stock SET n = n - 1"), c.executions) << c.name;
    EXPECT_EQ(raised != nullptr, c.raises) << c.name;
    if (raised) {
      EXPECT_EQ(raised->GetError()->GetCode(), "D032") << c.name;
    }
    EXPECT_EQ(odbc_.Count("SQLEndTran"), 0) << c.name << ": this database needs no rollback before a retry";
    // Option 0 is SQL_CLOSE. Five executions have four retries between them and so four closes.
    EXPECT_EQ(odbc_.Count("SQLFreeStmt 0"), c.executions - 1) << c.name << ": closed before each retry";
  }
}

TEST_F(GDBStmtTest, ARetryIsTracedAndLogged) {
  odbc_.Script("SQLExecDirect", kDeadlock);
  odbc_.Script("SQLExecDirect", kDeadlock);
  GDBStmt stmt(*conn_);
  // Mode 1 allows one retry: the first deadlock is retried and the second is raised.
  EXPECT_TRUE(Raised<GSQLExc>([&] { stmt.ExecDirect(GStr("DELETE FROM basket"), 1); }));
  EXPECT_NE(TraceText().find("Deadlock detected! retries = 1, statement count = 1, rows affected = 0, deadlock_mode = 1"),
            std::string::npos)
      << TraceText();
  // The second victim is traced as well, though no retry follows, and its statement count of 2
  // shows that the failed first attempt was counted.
  EXPECT_NE(TraceText().find("Deadlock detected! retries = 2, statement count = 2"), std::string::npos);
  EXPECT_NE(TraceText().find("since this is the first statement in the transaction we will try again.."),
            std::string::npos);
  EXPECT_NE(ErrorLog().find("Transaction was deadlocked on lock resources with another process and has been chosen "
                            "as the deadlock victim.\nSince this is the first statement in this transaction, the "
                            "following statement is automatically being retried:\nDELETE FROM basket"),
            std::string::npos)
      << ErrorLog();
}

// The reported name chooses the PostgreSQL dialect, which adds a rollback before a retry and an
// encoding statement when connecting.
class PostgresDialectStmtTest : public FakeStatementTest {
 protected:
  PostgresDialectStmtTest() : FakeStatementTest("PostgreSQL") {}
};

// PostgreSQL refuses further statements in a transaction after an error until it is rolled back,
// so a retry without the rollback would fail again.
TEST_F(PostgresDialectStmtTest, TheVictimsTransactionIsRolledBackBeforeEachRetryAndTheAttemptsStillCount) {
  // Nine deadlocks are more than the five attempts allowed, so the limit is what stops the
  // retries.
  for (int i = 0; i < 9; ++i) odbc_.Script("SQLExecDirect", kDeadlock);
  GDBStmt stmt(*conn_);
  EXPECT_TRUE(Raised<GSQLExc>([&] { stmt.ExecDirect(GStr("UPDATE stock SET n = 0"), 2); }));
  EXPECT_EQ(Executions("UPDATE stock SET n = 0"), 5);
  EXPECT_EQ(odbc_.Count("SQLEndTran ROLLBACK"), 4);
  EXPECT_NE(ErrorLog().find("Since no rows have been updated in this transaction so far"), std::string::npos);
  // The four rollbacks between the attempts do not set the count back: all five executions are
  // still in it.
  EXPECT_EQ(conn_->GetStatementCount(), 5);
}

TEST_F(PostgresDialectStmtTest, ANewConnectionHasTheServerConvertItsText) {
  // The fixture's connection is already open and its calls are cleared, so a second driver is
  // needed to see what connecting sends.
  FakeOdbc odbc;
  odbc.SetInfoText(SQL_DBMS_NAME, "PostgreSQL");
  GDBEnv env(odbc);
  refptr<GDBContext> context = ConnectionContext(env, "Driver=Fake");
  GDBConn conn(context.get());
  conn.GetHandle();
  const std::vector<std::string> calls = odbc.Calls();
  auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
  ASSERT_EQ(odbc.Count("SQLExecDirect SET client_encoding TO 'WIN1252'"), 1);
  // Attribute 102 is SQL_ATTR_AUTOCOMMIT and 0 turns it off. PostgreSQL undoes a SET when the
  // transaction around it is rolled back, so the encoding must be set before this call.
  EXPECT_LT(at("SQLExecDirect SET client_encoding TO 'WIN1252'"), at("SQLSetConnectAttr 102=0"))
      << "set while autocommit is on, so that no rollback undoes it";
}

// The failed encoding statement makes GetHandle raise and marks the connection as broken, so it
// can't be used with text in the wrong encoding. The statement's handle is still freed.
TEST_F(PostgresDialectStmtTest, AConnectionWhoseTextCannotBeConvertedIsBroken) {
  FakeOdbc odbc;
  odbc.SetInfoText(SQL_DBMS_NAME, "PostgreSQL");
  odbc.Script("SQLExecDirect", {SQL_ERROR, {{"22023", 0, "[x]invalid value for parameter \"client_encoding\""}}});
  GDBEnv env(odbc);
  refptr<GDBContext> context = ConnectionContext(env, "Driver=Fake");
  GDBConn conn(context.get());
  std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { conn.GetHandle(); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(Attr(raised->GetError(), "status"), "22023");
  EXPECT_TRUE(conn.IsBroken());
  EXPECT_EQ(odbc.Count("SQLFreeHandle STMT"), 1);
}

class AnywhereDialectStmtTest : public FakeStatementTest {
 protected:
  AnywhereDialectStmtTest() : FakeStatementTest("Adaptive Server Anywhere") {}
};

// In this dialect a backslash in a string literal starts an escape, so each one is doubled to keep
// its meaning, both in direct execution and in Prepare. A single Cancel results in two SQLCancel
// calls.
TEST_F(AnywhereDialectStmtTest, BackslashesAreDoubledAndACancelIsSentTwice) {
  GDBStmt stmt(*conn_);
  stmt.ExecDirect(GStr("SELECT 'C:\\temp'"));
  EXPECT_EQ(Executions("SELECT 'C:\\\\temp'"), 1);
  stmt.Prepare(GStr("SELECT '\\'"));
  EXPECT_EQ(odbc_.Count("SQLPrepare SELECT '\\\\'"), 1);
  stmt.Cancel();
  EXPECT_EQ(odbc_.Count("SQLCancel"), 2);
}

class SqliteDialectStmtTest : public FakeStatementTest {
 protected:
  SqliteDialectStmtTest() : FakeStatementTest("SQLite") {}
};

// The values are held in the statement and the driver is not asked to take them in pieces. Each
// ParamData asks for the next value; the third call finds none left, binds both parameters and
// executes.
TEST_F(SqliteDialectStmtTest, ValuesSuppliedAtExecutionAreGatheredAndTheStatementRunsWhenTheLastIsIn) {
  GDBStmt stmt(*conn_);
  const DBColumnDescription body{GStr("body"), SQL_LONGVARBINARY, 0, 0, SQL_NULLABLE};
  const DBColumnDescription name{GStr("name"), SQL_VARCHAR, 40, 0, SQL_NULLABLE};
  odbc_.ClearCalls();
  stmt.BindParameterAtExec(1, SQL_C_BINARY, &body);
  stmt.BindParameterAtExec(2, SQL_C_CHAR, &name);
  // Direct execution with values still to come runs as a prepared statement.
  ASSERT_EQ(stmt.ExecDirect(GStr("INSERT INTO files VALUES (?, ?)")), SQL_NEED_DATA);
  ASSERT_EQ(stmt.ParamData(), SQL_NEED_DATA);
  const std::string bytes(300000, '\x07');
  stmt.PutData(bytes.data(), static_cast<SQLLEN>(bytes.size()));
  ASSERT_EQ(stmt.ParamData(), SQL_NEED_DATA);
  // SQL_NTS has the length taken from the terminator: four single-byte characters, the number the
  // SQL text reports below.
  stmt.PutData("caf\xE9", SQL_NTS);
  EXPECT_EQ(odbc_.Count("SQLExecute"), 0) << "nothing runs before the last value";
  EXPECT_EQ(stmt.ParamData(), SQL_SUCCESS);
  const std::vector<std::string> expected = {"SQLPrepare INSERT INTO files VALUES (?, ?)", "SQLBindParameter 1",
                                             "SQLBindParameter 2", "SQLExecute"};
  // Neither SQLParamData nor SQLPutData is among the calls, so the caller's ParamData and PutData
  // were answered by the statement itself.
  EXPECT_EQ(odbc_.Calls(), expected);
  EXPECT_EQ(stmt.GetSQL(),
            "INSERT INTO files VALUES (?, ?)\n-- param 1 is 300000 bytes of binary data\n-- param 2 is 4 chars: "
            "'caf\xE9'\n-- last param, executing statement");
}

// Without the Anywhere dialect one Cancel is one SQLCancel. State S1008 from the driver then
// becomes D035, the code the wait's cancel also ends in.
TEST_F(GDBStmtTest, ACancelIsSentOnceAndItsErrorIsAnOperationCancelled) {
  GDBStmt stmt(*conn_);
  stmt.Cancel();
  EXPECT_EQ(odbc_.Count("SQLCancel"), 1);
  EXPECT_NE(TraceText().find("GDBStmt::Cancel"), std::string::npos);
  odbc_.Script("SQLExecDirect", {SQL_ERROR, {{"S1008", 0, "[x]Operation canceled"}}});
  std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { stmt.ExecDirect(GStr("SELECT 1")); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode(), "D035");
}

TEST_F(GDBStmtTest, ValuesSuppliedAtExecutionAreSentInPiecesAndNamedInTheText) {
  GDBStmt stmt(*conn_);
  stmt.Prepare(GStr("INSERT INTO files (name, body, pwd_hash) VALUES (?, ?, ?)"));
  const DBColumnDescription name{GStr("name"), SQL_VARCHAR, 255, 0, SQL_NULLABLE};
  const DBColumnDescription body{GStr("body"), SQL_LONGVARBINARY, 0, 0, SQL_NULLABLE};
  const DBColumnDescription secret{GStr("pwd_hash"), SQL_VARCHAR, 64, 0, SQL_NULLABLE};
  stmt.BindParameterAtExec(1, SQL_C_CHAR, &name);
  stmt.BindParameterAtExec(2, SQL_C_BINARY, &body);
  stmt.BindParameterAtExec(3, SQL_C_CHAR, &secret);
  odbc_.Script("SQLExecute", {SQL_NEED_DATA, {}});
  // One answer for each of the three parameters. The fourth ParamData has nothing scripted and
  // succeeds, which ends the supplying of values.
  for (int i = 0; i < 3; ++i) odbc_.Script("SQLParamData", {SQL_NEED_DATA, {}});
  odbc_.ClearCalls();
  ASSERT_EQ(stmt.Execute(), SQL_NEED_DATA);
  const std::string bytes(300000, '\x01');
  ASSERT_EQ(stmt.ParamData(), SQL_NEED_DATA);
  stmt.PutData("report.pdf", SQL_NTS);
  ASSERT_EQ(stmt.ParamData(), SQL_NEED_DATA);
  stmt.PutData(bytes.data(), static_cast<SQLLEN>(bytes.size()));
  ASSERT_EQ(stmt.ParamData(), SQL_NEED_DATA);
  // The value bound as pwd_hash goes to the driver like the others, but the statement's text shows
  // only "(hidden)" for it.
  stmt.PutData("5f4dcc3b5aa765d61d8327deb882cf99", SQL_NTS);
  EXPECT_EQ(stmt.ParamData(), SQL_SUCCESS);
  // The -3 is SQL_NTS, sent for text as it was given. Binary data is cut into pieces of at most
  // 262144 bytes, so 300000 bytes go out as 262144 and the remaining 37856.
  const std::vector<std::string> expected = {
      "SQLExecute",
      "SQLParamData",
      "SQLPutData -3",
      "SQLParamData",
      "SQLPutData 262144",
      "SQLPutData 37856",
      "SQLParamData",
      "SQLPutData -3",
      "SQLParamData",
  };
  EXPECT_EQ(odbc_.Calls(), expected);
  EXPECT_EQ(stmt.GetSQL(),
            "INSERT INTO files (name, body, pwd_hash) VALUES (?, ?, ?)"
            "\n-- param 1 is 10 chars: 'report.pdf'"
            "\n-- param 2 is 300000 bytes of binary data"
            "\n-- param 3 is (hidden)"
            "\n-- last param, executing statement");
}

// A length of 0 leaves nothing to cut into pieces, yet one SQLPutData has to go out, or the driver
// would receive no value for the parameter it asked for.
TEST_F(GDBStmtTest, AnEmptyBinaryValueIsStillSent) {
  GDBStmt stmt(*conn_);
  stmt.Prepare(GStr("INSERT INTO files (body) VALUES (?)"));
  stmt.BindParameterAtExec(1, SQL_C_BINARY, nullptr);
  odbc_.Script("SQLExecute", {SQL_NEED_DATA, {}});
  odbc_.Script("SQLParamData", {SQL_NEED_DATA, {}});
  stmt.Execute();
  stmt.ParamData();
  stmt.PutData("", 0);
  EXPECT_EQ(odbc_.Count("SQLPutData 0"), 1);
  EXPECT_EQ(odbc_.Count("SQLDescribeParam 1"), 1) << "no description: the driver describes the parameter";
}

// Reset closes the cursor (0), unbinds the columns (2) and releases the parameters (3), and it
// empties the SQL text.
TEST_F(GDBStmtTest, BindingAndUnbindingFollowWhatWasBound) {
  GDBStmt stmt(*conn_);
  char value[] = "x";
  const DBColumnDescription text{GStr("v"), SQL_VARCHAR, 10, 0, SQL_NULLABLE};
  stmt.Prepare(GStr("SELECT a FROM t WHERE b = ?"));
  stmt.BindParameter(1, SQL_C_CHAR, value, &text);
  SQLINTEGER a = 0;
  SQLLEN indicator = 0;
  stmt.BindCol(1, SQL_C_SLONG, &a, sizeof a, &indicator);
  odbc_.ClearCalls();
  stmt.Reset();
  const std::vector<std::string> expected = {"SQLFreeStmt 0", "SQLFreeStmt 2", "SQLFreeStmt 3"};
  EXPECT_EQ(odbc_.Calls(), expected);
  EXPECT_EQ(stmt.GetSQL(), "");
  odbc_.ClearCalls();
  stmt.Unbind();
  // Reset has already undone both bindings, so Unbind has nothing left to release and makes no
  // driver call.
  EXPECT_TRUE(odbc_.Calls().empty());
}

// Both calls return 1 while there is something to read and 0 at the end, so SQL_NO_DATA is not an
// error here. A real failure still raises and names the ODBC function.
TEST_F(GDBStmtTest, FetchAndMoreResultsTurnTheEndIntoZero) {
  GDBStmt stmt(*conn_);
  odbc_.Script("SQLFetch", {SQL_SUCCESS, {}});
  odbc_.Script("SQLFetch", {SQL_NO_DATA, {}});
  EXPECT_EQ(stmt.Fetch(), 1);
  EXPECT_EQ(stmt.Fetch(), 0);
  odbc_.Script("SQLMoreResults", {SQL_SUCCESS, {}});
  odbc_.Script("SQLMoreResults", {SQL_NO_DATA, {}});
  EXPECT_EQ(stmt.MoreResults(), 1);
  EXPECT_EQ(stmt.MoreResults(), 0);
  odbc_.Script("SQLFetch", {SQL_ERROR, {{"24000", 0, "[x]Invalid cursor state"}}});
  std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { stmt.Fetch(); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(Attr(raised->GetError(), "operation"), "SQLFetch");
}

// The column type alone decides this: no statement has run and no row was fetched. The exception
// is a GFatalExc and not the GSQLExc that driver errors raise.
TEST_F(GDBStmtTest, AnUnknownColumnTypeIsD022) {
  GDBStmt stmt(*conn_);
  std::unique_ptr<GFatalExc> raised = Raised<GFatalExc>([&] { stmt.ReadData(1, 99, 0); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode(), "D022");
  EXPECT_EQ(Attr(raised->GetError(), "type"), "99");
  EXPECT_EQ(Attr(raised->GetError(), "location"), "GDBStmt::ReadData");
}

TEST_F(GDBStmtTest, TheEndDropsTheHandleEvenWhenClosingFails) {
  {
    GDBStmt stmt(*conn_);
    // This failure is met in the destructor at the end of the block. An exception must not leave a
    // destructor, so it is caught and logged, and the handle is freed all the same.
    odbc_.Script("SQLFreeStmt", {SQL_ERROR, {{"S1010", 0, "[x]Function sequence error"}}});
  }
  EXPECT_NE(ErrorLog().find("GDBStmt::~GDBStmt caught an exception!"), std::string::npos);
  EXPECT_EQ(odbc_.Count("SQLFreeHandle STMT"), 1);
  EXPECT_EQ(odbc_.OpenHandles(), 2);  // the environment and the connection
}

// A size of 0 becomes MAX for VARCHAR, VARBINARY and WVARCHAR. The digits tell DATETIME from
// DATETIME2(7) and are shown for TIME only when they are not 0. A type without a name keeps its
// number in the text, as 77 does.
TEST(GDBStmtTypeName, EveryTypeHasItsDisplayText) {
  const struct {
    int type, size, digits;
    const char* text;
  } cases[] = {
      {SQL_CHAR, 10, 0, "CHAR(10)"},        {SQL_NUMERIC, 12, 3, "NUMERIC(12,3)"},
      {SQL_DECIMAL, 10, 2, "DECIMAL(10,2)"}, {SQL_INTEGER, 10, 0, "INTEGER"},
      {SQL_SMALLINT, 5, 0, "SMALLINT"},     {SQL_FLOAT, 15, 0, "FLOAT"},
      {SQL_REAL, 7, 0, "REAL"},             {SQL_DOUBLE, 15, 0, "DOUBLE"},
      {SQL_DATE, 10, 0, "DATE"},            {SQL_TIME, 8, 0, "TIME"},
      {SQL_TIME, 8, 3, "TIME(3)"},          {-154, 16, 7, "TIME(7)"},
      {SQL_TIMESTAMP, 23, 0, "DATETIME"},   {SQL_TIMESTAMP, 27, 7, "DATETIME2(7)"},
      {SQL_VARCHAR, 30, 0, "VARCHAR(30)"},  {SQL_VARCHAR, 0, 0, "VARCHAR(MAX)"},
      {SQL_LONGVARCHAR, 0, 0, "LONG VARCHAR"}, {SQL_BINARY, 16, 0, "BINARY(16)"},
      {SQL_VARBINARY, 8, 0, "VARBINARY(8)"}, {SQL_VARBINARY, 0, 0, "VARBINARY(MAX)"},
      {SQL_LONGVARBINARY, 0, 0, "LONG VARBINARY"}, {SQL_BIGINT, 19, 0, "BIGINT"},
      {SQL_TINYINT, 3, 0, "TINYINT"},       {SQL_BIT, 1, 0, "BIT"},
      {SQL_WCHAR, 4, 0, "WCHAR(4)"},        {SQL_WVARCHAR, 40, 0, "WVARCHAR(40)"},
      {SQL_WVARCHAR, 0, 0, "WVARCHAR(MAX)"}, {SQL_WLONGVARCHAR, 0, 0, "LONG WVARCHAR"},
      {SQL_GUID, 36, 0, "UNIQUEIDENTIFIER"}, {-152, 0, 0, "XML"},
      {-155, 34, 7, "DATETIMEOFFSET"},      {77, 0, 0, "(unknown type 77)"},
  };
  for (const auto& c : cases) EXPECT_EQ(GDBStmt::TypeName(c.type, c.size, c.digits), c.text) << c.type;
}

}  // namespace
