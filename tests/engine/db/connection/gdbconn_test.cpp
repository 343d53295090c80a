/*
 * Checks the life of a database connection against a scripted ODBC fake: connecting on first use,
 * committing or rolling back, choosing an isolation level, and cleaning up. Tests script the
 * driver's answers, drive the connection, and then look at the recorded calls, the error
 * attributes and the written traces and logs. GetHandle connects and marks a transaction as
 * active, while Init connects without doing so, and several tests depend on that difference.
 * Others check that passwords stay out of what the engine writes.
 */
#include "engine/db/connection/gdbconn.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/db/db_test_fixture.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/scoped_registry.h"

namespace {

constexpr char kContextsKey[] = "SOFTWARE\\Tuvik Software\\Strovane\\app\\Database Contexts";
// The secrecy tests search the engine's output for this password and for the server part.
constexpr char kConnection[] = "Driver=Fake;Server=db;PWD=Sesame99";

class GDBConnTest : public DbTest {
 protected:
  GDBConnTest() : context_(ConnectionContext(env_, kConnection)) {
    // The string the driver hands back after connecting carries the password as well, so it too
    // has to be kept out of the output.
    odbc_.SetCompletedConnection("DRIVER=Fake;SERVER=db;UID=app;PWD=Sesame99;Port=5");
  }

  // What the connection asked of ODBC, from the first call after the environment.
  std::vector<std::string> CallsAfterEnvironment() {
    std::vector<std::string> calls = odbc_.Calls();
    // Creating the environment accounts for the first two calls. The erase needs at least two
    // recorded calls.
    calls.erase(calls.begin(), calls.begin() + 2);
    return calls;
  }

  // Everything the engine wrote where people read: traces, the error log.
  std::string Written() { return TraceText() + ErrorLog(); }

  // The order of these members matters: the environment refers to the fake and the context to the
  // environment, so they are built in this order and destroyed in reverse.
  FakeOdbc odbc_;
  GDBEnv env_{odbc_};
  refptr<GDBContext> context_;
};

TEST_F(GDBConnTest, ConnectsOnFirstUseWithoutPromptAndWithAutocommitOff) {
  GDBConn conn(context_.get());
  // Constructing the connection allocates no handle; that waits for GetHandle or Init.
  EXPECT_EQ(conn.GetRawHandle(), nullptr);
  conn.GetHandle();
  EXPECT_TRUE(conn.IsConnected());
  EXPECT_FALSE(conn.IsBroken());
  // The order is part of the check. The login timeout has to be set before the connect it limits,
  // and the dialect is chosen from the answers read once the connection is up.
  const std::vector<std::string> expected = {
      "SQLAllocHandle DBC",
      "SQLSetConnectAttr 103=30",  // login timeout
      "SQLDriverConnect NOPROMPT",
      "SQLGetInfo 17",  // the DBMS name and version choose the dialect
      "SQLGetInfo 18",
      "SQLSetConnectAttr 102=0",  // autocommit off
  };
  EXPECT_EQ(CallsAfterEnvironment(), expected);
  // A second call reuses the open connection, so the connect count stays at 1.
  conn.GetHandle();
  EXPECT_EQ(odbc_.Count("SQLDriverConnect"), 1);
}

TEST_F(GDBConnTest, WithoutConnectionStringItConnectsToTheSourceWithNullsForEmptyAccounts) {
  // Both contexts name the same source, and one adds an account. That account text has two colons,
  // and the user comes out as "sam", so the first colon ends the user name.
  ScopedRegistry registry("[HKEY_LOCAL_MACHINE\\" + std::string(kContextsKey) + "\\named]\n"
                          "\"database source\"=\"salesdsn\"\n"
                          "[HKEY_LOCAL_MACHINE\\" + std::string(kContextsKey) + "\\account]\n"
                          "\"database source\"=\"salesdsn\"\n"
                          "\"database authentication\"=\"sam:Open:Sesame\"\n");
  refptr<GDBContext> named = new GDBContext(env_, GStr(kContextsKey), "named", nullptr, true);
  GDBConn anonymous(named.get());
  anonymous.Init();
  refptr<GDBContext> account = new GDBContext(env_, GStr(kContextsKey), "account", nullptr, true);
  GDBConn with_account(account.get());
  with_account.Init();
  // Without an account, null pointers are passed rather than empty strings. The fake records a
  // password just as "set".
  EXPECT_EQ(odbc_.Count("SQLConnect salesdsn user=(null) password=(null)"), 1);
  EXPECT_EQ(odbc_.Count("SQLConnect salesdsn user=sam password=set"), 1);
}

TEST_F(GDBConnTest, AFailedDriverConnectHidesTheConnectionString) {
  // The driver's message quotes the password itself, so masking the connection string alone would
  // not be enough.
  odbc_.Script("SQLDriverConnect", {SQL_ERROR, {{"08001", 101, "[x]cannot reach db for Sesame99"}}});
  GDBConn conn(context_.get());
  std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { conn.GetHandle(); });
  ASSERT_TRUE(raised);
  refptr<GErrMsg> error = raised->GetError();
  EXPECT_EQ(error->GetCode(), "D020");
  EXPECT_EQ(Attr(error, "source"), "(connection string hidden)");
  EXPECT_EQ(Attr(error, "operation"), "SQLDriverConnect");
  EXPECT_EQ(Attr(error, "status"), "08001");
  EXPECT_EQ(Attr(error, "message"), "cannot reach db for ********");
  EXPECT_TRUE(conn.IsBroken());
  EXPECT_FALSE(conn.IsConnected());
  // Joins the places where the text could surface: traces, error log, exception text and debug
  // info.
  const std::string everything = Written() + raised->GetText().str() + error->GetDebugInfo().str();
  EXPECT_EQ(everything.find("Sesame99"), std::string::npos) << everything;
  EXPECT_EQ(everything.find("Server=db"), std::string::npos) << everything;
}

TEST_F(GDBConnTest, ACompletedConnectionStringReachesNoTraceOrLog) {
  // The connect succeeds with a warning, so nothing is thrown, but the diagnostic is still traced
  // and quotes the password.
  odbc_.Script("SQLDriverConnect",
               {SQL_SUCCESS_WITH_INFO, {{"01S00", 0, "[x]Invalid attribute UID=app;PWD=Sesame99"}}});
  GDBConn conn(context_.get());
  conn.GetHandle();
  // SQL_SUCCESS_WITH_INFO has the value 1.
  EXPECT_NE(TraceText().find("SQLDriverConnect returned 1"), std::string::npos);
  EXPECT_NE(TraceText().find("Invalid attribute UID=app;PWD=********"), std::string::npos) << TraceText();
  EXPECT_EQ(Written().find("Sesame99"), std::string::npos) << Written();
}

// A source written as a connection string names its password neither in
// the error nor where the engine writes, even when the driver quotes it.
TEST_F(GDBConnTest, AFailedConnectNamesTheSourceOrTheDefault) {
  // The "nosource" key exists but has no source value, which makes the error name "<default>". The
  // "written" source is a whole connection string with a password in it.
  ScopedRegistry registry("[HKEY_LOCAL_MACHINE\\" + std::string(kContextsKey) + "\\nosource]\n"
                          "\"query timeout\"=dword:00000005\n"
                          "[HKEY_LOCAL_MACHINE\\" + std::string(kContextsKey) + "\\named]\n"
                          "\"database source\"=\"salesdsn\"\n"
                          "[HKEY_LOCAL_MACHINE\\" + std::string(kContextsKey) + "\\written]\n"
                          "\"database source\"=\"DSN=sales;UID=web;PWD=Hunter2\"\n");
  const struct {
    const char* name;
    const char* source;
  } cases[] = {{"nosource", "<default>"}, {"named", "salesdsn"}, {"written", "DSN=sales;UID=web;PWD=***"}};
  for (const auto& [name, source] : cases) {
    SCOPED_TRACE(name);
    refptr<GDBContext> context = new GDBContext(env_, GStr(kContextsKey), name, nullptr, false);
    // The scripted message repeats the source, as a driver manager might, so the password could
    // also come back through the diagnostics.
    const std::string quoted = "[unixODBC][Driver Manager]Data source name not found: " + context->GetSource().str();
    odbc_.Script("SQLConnect", {SQL_ERROR, {{"IM002", 0, quoted.c_str()}}});
    GDBConn conn(context.get());
    std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { conn.Init(); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->GetError()->GetCode(), "D020");
    EXPECT_EQ(Attr(raised->GetError(), "source"), source);
    EXPECT_EQ(Attr(raised->GetError(), "context"), name);
    const std::string shown = raised->GetText().str() + raised->GetError()->GetDebugInfo().str() + Written();
    EXPECT_EQ(shown.find("Hunter2"), std::string::npos) << shown;
  }
}

TEST_F(GDBConnTest, AHandleThatCannotBeAllocatedReportsTheEnvironmentsDiagnostics) {
  // With no connection handle to ask, the diagnostics have to be read from the environment handle.
  // The error names the operation by its older ODBC name, SQLAllocConnect.
  odbc_.Script("SQLAllocHandle DBC", {SQL_ERROR, {{"S1001", 0, "[DM]Memory allocation error"}}});
  GDBConn conn(context_.get());
  std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { conn.Init(); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(Attr(raised->GetError(), "operation"), "SQLAllocConnect");
  EXPECT_EQ(Attr(raised->GetError(), "status"), "S1001");
  EXPECT_EQ(conn.GetRawHandle(), nullptr);
  EXPECT_TRUE(conn.IsBroken());
}

TEST_F(GDBConnTest, AMissingOrInvalidContextIsRefused) {
  // The constructor itself refuses the context, so no connection object comes into being.
  std::unique_ptr<GFatalExc> none = Raised<GFatalExc>([] { GDBConn conn(nullptr); });
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetError()->GetCode(), "D015");
  // The empty name is what makes this context invalid.
  refptr<GDBContext> invalid = new GDBContext(env_, GStr(kContextsKey), "", nullptr, false);
  std::unique_ptr<GFatalExc> refused = Raised<GFatalExc>([&] { GDBConn conn(invalid.get()); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->GetError()->GetCode(), "D015");
}

TEST_F(GDBConnTest, GetHandleStampsTheEngineClock) {
  FakeClock clock(2026, 3, 1, 12, 0, 0);
  ScopedClock use(clock);
  GDBConn conn(context_.get());
  EXPECT_EQ(conn.GetLastUse(), 0);
  conn.GetHandle();
  // The clock counts microseconds and the stamp whole seconds, hence the division by 1000000.
  const int64_t first = FakeClock::UtcMicros(2026, 3, 1, 12, 0, 0) / 1000000;
  EXPECT_EQ(conn.GetLastUse(), first);
  EXPECT_EQ(app_.current_time.load(), first);
  // 601000 ms are 601 seconds, the difference expected below.
  clock.AdvanceMs(601000);
  conn.GetHandle();
  EXPECT_EQ(conn.GetLastUse(), first + 601);
  EXPECT_TRUE(conn.IsTransactionActive());
}

TEST_F(GDBConnTest, TransactSendsOnlyWhatIsNeeded) {
  GDBConn conn(context_.get());
  // None of these three calls may reach the driver: the first has no handle, and after Init there
  // is a connection but no active transaction.
  conn.Transact(GDBConn::kCommit);  // no handle
  conn.Init();
  conn.Transact(GDBConn::kCommit);  // nothing done
  conn.Transact(GDBConn::kRollback);
  EXPECT_EQ(odbc_.Count("SQLEndTran"), 0);

  conn.GetHandle();
  // Two statements and five rows. The commit traces these counts and then sets both back to 0.
  conn.AddWork(2, 5);
  conn.Transact(GDBConn::kCommit);
  EXPECT_EQ(odbc_.Count("SQLEndTran COMMIT"), 1);
  EXPECT_FALSE(conn.IsTransactionActive());
  EXPECT_EQ(conn.GetStatementCount(), 0);
  EXPECT_EQ(conn.GetRowsAffected(), 0);
  EXPECT_NE(TraceText().find("GDBConn::Transact(COMMIT)"), std::string::npos);
  EXPECT_NE(TraceText().find("statement count = 2, rows_affected = 5"), std::string::npos);
  // The previous commit ended the transaction, so this one sends nothing and the count stays at 1.
  conn.Transact(GDBConn::kCommit);
  EXPECT_EQ(odbc_.Count("SQLEndTran"), 1);
}

TEST_F(GDBConnTest, ABrokenConnectionSendsNoCommitButStillRollsBack) {
  GDBConn conn(context_.get());
  conn.GetHandle();
  conn.SetBroken();
  // The commit is dropped without an error, yet the transaction counts as finished afterwards.
  conn.Transact(GDBConn::kCommit);
  EXPECT_EQ(odbc_.Count("SQLEndTran"), 0);
  EXPECT_FALSE(conn.IsTransactionActive());
  EXPECT_NE(TraceText().find("is broken, returning early."), std::string::npos);
  // New work gives the rollback something to undo, since the dropped commit has already ended the
  // transaction.
  conn.AddWork(1, 0);
  conn.Transact(GDBConn::kRollback);
  EXPECT_EQ(odbc_.Count("SQLEndTran ROLLBACK"), 1);
}

TEST_F(GDBConnTest, AFailedTransactBreaksTheConnection) {
  GDBConn conn(context_.get());
  conn.GetHandle();
  // A failed commit leaves the state of the transaction unknown, so the connection is marked
  // broken as well as raising the error.
  odbc_.Script("SQLEndTran", {SQL_ERROR, {{"08S01", 0, "[x]communication link failure"}}});
  std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { conn.Transact(GDBConn::kCommit); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(Attr(raised->GetError(), "operation"), "SQLTransact");
  EXPECT_EQ(raised->GetError()->GetCode(), "D019");
  EXPECT_TRUE(conn.IsBroken());
}

TEST_F(GDBConnTest, IsolationByNumberAndByName) {
  // The mask 2 | 8 | 32 offers read committed, serializable and snapshot. Bit 4, repeatable read,
  // is left out so that its name can be refused below.
  odbc_.SetInfoNumber(SQL_TXN_ISOLATION_OPTION, 2 | 8 | 32);
  GDBConn conn(context_.get());
  // Loads the offered levels into the context, against which the names are then checked.
  context_->ReadIsolationOptions(conn);

  // Snapshot goes through the SQL Server attribute 1227 and leaves the standard attribute 108
  // untouched; serializable below uses 108. Names match regardless of case.
  EXPECT_TRUE(conn.SetIsolation("Snapshot"));
  EXPECT_EQ(odbc_.Count("SQLSetConnectAttr 1227=32"), 1);
  EXPECT_EQ(odbc_.Count("SQLSetConnectAttr 108="), 0);
  EXPECT_EQ(conn.GetIsolationSet(), 32);

  EXPECT_TRUE(conn.SetIsolation("serializable"));
  EXPECT_EQ(odbc_.Count("SQLSetConnectAttr 108=8"), 1);
  EXPECT_EQ(conn.GetIsolation(), 8);

  odbc_.ClearCalls();
  // An empty name succeeds without a driver call and keeps the level set before, 8.
  EXPECT_TRUE(conn.SetIsolation(""));
  EXPECT_EQ(odbc_.Count("SQLSetConnectAttr"), 0);
  EXPECT_EQ(conn.GetIsolationSet(), 8);

  // "repeatable" is a level this source does not offer, and "chaos" is not offered either. Both
  // are refused before the driver is asked.
  for (const char* name : {"repeatable", "chaos"}) {
    std::unique_ptr<GFatalExc> raised = Raised<GFatalExc>([&] { conn.SetIsolation(name); });
    ASSERT_TRUE(raised) << name;
    EXPECT_EQ(raised->GetError()->GetCode(), "D033");
    EXPECT_EQ(Attr(raised->GetError(), "isolation"), name);
    EXPECT_EQ(Attr(raised->GetError(), "context"), "test");
  }
  EXPECT_EQ(odbc_.Count("SQLSetConnectAttr"), 0);
}

TEST_F(GDBConnTest, AnIsolationTheDriverRefusesIsAnSqlError) {
  GDBConn conn(context_.get());
  // Scripted answers are used up in call order. The first two let Init pass, so the error meets
  // the SetIsolation call.
  odbc_.Script("SQLSetConnectAttr", {});  // the login timeout
  odbc_.Script("SQLSetConnectAttr", {});  // autocommit off
  odbc_.Script("SQLSetConnectAttr", {SQL_ERROR, {{"IM001", 205, "Unknown connect option (Set)"}}});
  conn.Init();
  std::unique_ptr<GSQLExc> raised = Raised<GSQLExc>([&] { conn.SetIsolation(32); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(Attr(raised->GetError(), "operation"), "SQLSetConnectOption(SQL_COPT_SS_TXN_ISOLATION)");
  // The level is recorded only once the driver has accepted it, so a refusal leaves 0.
  EXPECT_EQ(conn.GetIsolationSet(), 0);
}

TEST_F(GDBConnTest, AnIsolationThatCannotBeReadIsZero) {
  GDBConn conn(context_.get());
  // A failed read is logged and answered with 0 instead of being thrown, so callers cannot tell it
  // from a level of 0.
  odbc_.Script("SQLGetConnectAttr", {SQL_ERROR, {{"S1092", 0, "[x]option not supported"}}});
  EXPECT_EQ(conn.GetIsolation(), 0);
  EXPECT_NE(ErrorLog().find("SQL Error in SQLGetConnectOption: SQL_TXN_ISOLATION S1092: option not supported"),
            std::string::npos);
}

TEST_F(GDBConnTest, InfoTextsUpTo1024BytesAreRead) {
  GDBConn conn(context_.get());
  // 1024 bytes is the longest text accepted. One byte more raises W003 rather than returning a
  // shortened text.
  odbc_.SetInfoText(SQL_DBMS_VER, std::string(1024, 'v'));
  EXPECT_EQ(conn.GetInfoString(SQL_DBMS_VER).GetLength(), 1024);
  odbc_.SetInfoText(SQL_DBMS_VER, std::string(1025, 'v'));
  std::unique_ptr<GFatalExc> raised = Raised<GFatalExc>([&] { conn.GetInfoString(SQL_DBMS_VER); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->GetError()->GetCode(), "W003");
  EXPECT_EQ(Attr(raised->GetError(), "location"), "GDBConn::GetInfoString");
  // A failure reported by the driver is an SQL error with its own type, unlike the length error
  // above.
  odbc_.Script("SQLGetInfo", {SQL_ERROR, {{"S1096", 0, "[x]out of range"}}});
  std::unique_ptr<GSQLExc> failed = Raised<GSQLExc>([&] { conn.GetInfoInt(SQL_TXN_ISOLATION_OPTION); });
  ASSERT_TRUE(failed);
  EXPECT_EQ(Attr(failed->GetError(), "operation"), "SQLGetInfo");
}

TEST_F(GDBConnTest, TheDestructorRollsBackDisconnectsAndFreesTheHandle) {
  {
    GDBConn conn(context_.get());
    conn.GetHandle();
    conn.AddWork(1, 1);
  }
  const std::vector<std::string> calls = CallsAfterEnvironment();
  // The last three calls must come in this order: ODBC wants the transaction finished before the
  // disconnect, and the disconnect before the handle is freed.
  const std::vector<std::string> tail(calls.end() - 3, calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"SQLEndTran ROLLBACK", "SQLDisconnect", "SQLFreeHandle DBC"}));
  EXPECT_EQ(odbc_.OpenHandles(), 1);  // the environment
}

TEST_F(GDBConnTest, TheDestructorFreesTheHandleOfAFailedConnect) {
  // The handle is allocated before the connect fails, so it must still be freed, but there is no
  // connection to disconnect.
  odbc_.Script("SQLDriverConnect", {SQL_ERROR, {{"08001", 0, "[x]refused"}}});
  {
    GDBConn conn(context_.get());
    // Raised catches the exception, so the block ends normally and the destructor runs; the error
    // itself is of no interest here.
    Raised<GSQLExc>([&] { conn.Init(); });
  }
  EXPECT_EQ(odbc_.Count("SQLDisconnect"), 0);
  EXPECT_EQ(odbc_.Count("SQLFreeHandle DBC"), 1);
  EXPECT_EQ(odbc_.OpenHandles(), 1);
}

TEST_F(GDBConnTest, TheDestructorLogsWhatGoesWrongAndCarriesOn) {
  {
    GDBConn conn(context_.get());
    conn.GetHandle();
    // Scripted after connecting, so that the failure meets the rollback in the destructor. An
    // exception leaving a destructor would normally end the program, so it is logged and the
    // handle is freed all the same.
    odbc_.Script("SQLEndTran", {SQL_ERROR, {{"08S01", 0, "[x]link failure"}}});
  }
  EXPECT_NE(ErrorLog().find("GDBConn::~GDBConn() caught an exception !"), std::string::npos);
  EXPECT_EQ(odbc_.Count("SQLFreeHandle DBC"), 1);
}

}  // namespace
