/*
 * Checks how a failed ODBC call becomes a GDBError: its records are collected into states, native
 * codes and one message, from which a coded error is chosen on request. The statement form can
 * also mark the connection as broken and notes the SQL text, while the connection form does
 * neither. Most tests script a failing SQLExecDirect, run a statement and inspect the error. The
 * DBMS name has to be read beforehand, because the dialect it selects adds further states.
 */
#include "engine/db/connection/gdberror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/db/db_test_fixture.h"

namespace {

using Diags = std::vector<FakeOdbc::Diag>;

// A connected connection of a context on the scripted driver, whose DBMS
// name the test chooses.
class GDBErrorTest : public DbTest {
 protected:
  void Connect(const char* dbms = "Generic DB") {
    conn_.reset();  // before the context it points to
    // Set before ReadDBMSInfo, which takes the name from the driver and so settles the dialect.
    odbc_.SetInfoText(SQL_DBMS_NAME, dbms);
    context_ = ConnectionContext(env_, "Driver=Fake;PWD=pa55word");
    conn_ = std::make_unique<GDBConn>(context_.get());
    context_->ReadDBMSInfo(*conn_);
  }

  // The statement form of a failed SQLExecDirect whose diagnostics are `diags`.
  refptr<GDBError> StatementError(const Diags& diags, SQLRETURN rc = SQL_ERROR, bool cancel_sent = false,
                                  const char* sql = "UPDATE t SET a = 1") {
    // A test that has not connected gets the generic DBMS. Later calls reuse the same connection,
    // including any broken mark on it.
    if (!conn_) Connect();
    odbc_.Script("SQLExecDirect", {rc, diags});
    return Exec(*conn_, sql, cancel_sent);
  }

  // The statement form made for `rc` whatever the call returned, over a
  // statement whose diagnostics are `diags`.
  refptr<GDBError> ErrorFor(SQLRETURN rc, const Diags& diags) {
    if (!conn_) Connect();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    odbc_.AllocHandle(SQL_HANDLE_STMT, conn_->GetHandle(), &stmt);
    // The driver call fails regardless of `rc`, so records exist even when the error is built for
    // a code that should not read them.
    odbc_.Script("SQLExecDirect", {SQL_ERROR, diags});
    odbc_.ExecDirect(stmt, nullptr, 0);
    refptr<GDBError> error = new GDBError("SQLExecDirect", rc, *conn_, stmt, GStr("SELECT 1"), false);
    // The error is inspected after its statement is gone, so it must have taken all it needs in
    // the constructor.
    odbc_.FreeHandle(SQL_HANDLE_STMT, stmt);
    return error;
  }

  // Members are destroyed in reverse: the connection goes before its context, and both go before
  // the environment and the driver.
  FakeOdbc odbc_;
  GDBEnv env_{odbc_};
  refptr<GDBContext> context_;
  std::unique_ptr<GDBConn> conn_;
};

TEST_F(GDBErrorTest, StatementFormCollectsEveryRecord) {
  refptr<GDBError> error =
      StatementError({{"23000", 2601, "[Vendor][Driver]Cannot insert duplicate key"}, {"01000", 0, "Statement ended"}});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetOperation(), "SQLExecDirect");
  EXPECT_EQ(error->GetReturnCode(), SQL_ERROR);
  EXPECT_EQ(error->GetStatus(), "23000,01000");
  // The second record's native code is 0 and is left out, though its state is listed.
  EXPECT_EQ(error->GetNativeErrors(), "2601");
  // The vendor prefixes stay in the message, unlike in the texts GDBEnv logs.
  EXPECT_EQ(error->GetMessageText(), "[Vendor][Driver]Cannot insert duplicate key\nStatement ended");
  EXPECT_EQ(error->GetLastSql(), "UPDATE t SET a = 1");
  EXPECT_EQ(error->GetContext(), "test");
  EXPECT_NE(TraceText().find("GDBError::GDBError(operation=SQLExecDirect, rc=-1)"), std::string::npos);
  EXPECT_NE(TraceText().find("23000 (2601): [Vendor][Driver]Cannot insert duplicate key"), std::string::npos);
}

// A pattern matches a state that begins with it, not the reverse: "4000" matches state 40001, but
// "40001" does not match state 4000. Commas, semicolons and asterisks separate patterns just as
// spaces do, and an empty list matches nothing.
TEST_F(GDBErrorTest, HasStateMatchesPrefixesOfAnyPatternInTheList) {
  const struct {
    const char* state;
    const char* patterns;
    bool matches;
  } cases[] = {
      {"08S01", "08", true},          {"08001", "08", true},
      {"4000", "40001", false},       {"40001", "40001", true},
      {"40001", "4000", true},        {"23000", "23000 S1008", true},
      {"S1008", "23000 S1008", true}, {"S1008", "23000,;* S1008", true},
      {"42000", "23000 S1008", false}, {"42S02", "", false},
  };
  for (const auto& c : cases) {
    refptr<GDBError> error = StatementError({{c.state, 0, "x"}});
    EXPECT_EQ(error->HasState(c.patterns), c.matches) << c.state << " / " << c.patterns;
  }
  refptr<GDBError> second = StatementError({{"01004", 0, "cut"}, {"40001", 0, "victim"}});
  // The matching state is in the second record; the first does not hide it.
  EXPECT_TRUE(second->HasState("40001"));
  refptr<GDBError> none = ErrorFor(SQL_NO_DATA, {});
  // With no records there is no state, so even one-character patterns fail.
  EXPECT_FALSE(none->HasState("0 1 2 S 4"));
}

// States are ranked, not taken in record order: 40001 gives D032 ahead of 23000 with D024, which
// comes ahead of S1008 with D035. A native code of -297, or one of at least 50000 in size with
// either sign, gives D031 even over state 40001. 49999 and -49999 fall just short and leave the
// general D019.
TEST_F(GDBErrorTest, TheCodedErrorFollowsStatesThenNativeCodes) {
  const struct {
    Diags diags;
    const char* code;
  } cases[] = {
      {{{"40001", 1205, "victim"}}, "D032"},
      {{{"23000", 0, "dup"}}, "D024"},
      {{{"S1008", 0, "cancelled"}}, "D035"},
      {{{"42S02", 208, "no table"}}, "D019"},
      {{{"23000", 0, "dup"}, {"40001", 0, "victim"}}, "D032"},
      {{{"S1008", 0, "cancelled"}, {"23000", 0, "dup"}}, "D024"},
      {{{"40001", 50000, "raiserror"}}, "D031"},
      {{{"42000", -297, "user exception"}}, "D031"},
      {{{"42000", -50000, "low"}}, "D031"},
      {{{"42000", -49999, "not low enough"}}, "D019"},
      {{{"42000", 49999, "not high enough"}}, "D019"},
      {{{"S1000", 7, "first"}, {"01000", 123456, "second"}}, "D031"},
  };
  for (const auto& c : cases) {
    refptr<GDBError> error = StatementError(c.diags);
    refptr<GErrMsg> coded = error->GetErrMsg();
    EXPECT_EQ(coded->GetCode(), c.code) << c.diags[0].state << "/" << c.diags[0].native;
    // Asking again must give the same object, not an equal one.
    EXPECT_EQ(error->GetErrMsg().get(), coded.get()) << "made once";
  }
}

// The table is the last part of a qualified name without its quotes or brackets:
// sales.public.orders gives "orders". Letter case is kept in the name and ignored in the keyword,
// and leading blanks are skipped. Statements other than INSERT, UPDATE and DELETE leave it unset.
TEST_F(GDBErrorTest, AnIntegrityViolationNamesTheTableTheStatementWrote) {
  const struct {
    const char* sql;
    const char* table;
  } cases[] = {
      {"INSERT INTO dbo.\"orders\" (id) VALUES (1)", "orders"},
      {"INSERT INTO orders VALUES (1)", "orders"},
      {"insert into [dbo].[Order_Lines] values (1)", "Order_Lines"},
      {"UPDATE sales.public.orders SET a = 1", "orders"},
      {"DELETE FROM \"orders\" WHERE id = 1", "orders"},
      {"  update\n  items set n = 2", "items"},
      {"SELECT * FROM orders", "<unset>"},
      {"EXEC add_order 1", "<unset>"},
  };
  for (const auto& c : cases) {
    refptr<GDBError> error = StatementError({{"23000", 2627, "duplicate key"}}, SQL_ERROR, false, c.sql);
    refptr<GErrMsg> coded = error->GetErrMsg();
    EXPECT_EQ(coded->GetCode(), "D024");
    EXPECT_EQ(Attr(coded, "table"), c.table) << c.sql;
  }
  // The statement does name a table, but state 42000 is no integrity violation, so the attribute
  // stays unset.
  refptr<GDBError> other = StatementError({{"42000", 0, "syntax"}}, SQL_ERROR, false, "INSERT INTO orders");
  EXPECT_EQ(Attr(other->GetErrMsg(), "table"), "<unset>");
}

// A state of class 08 in any record marks the connection broken. Native code -308 does so only
// when it is the sole native code: followed by a 5 it no longer counts. The state beside -308 does
// not matter.
TEST_F(GDBErrorTest, BrokenConnectionsAreRecognisedByTheStatementForm) {
  const struct {
    Diags diags;
    bool broken;
  } cases[] = {
      {{{"08S01", 0, "link failure"}}, true},
      {{{"08001", 0, "cannot connect"}}, true},
      {{{"01000", 0, "info"}, {"08003", 0, "not open"}}, true},
      {{{"S1000", -308, "connection was terminated"}}, true},
      {{{"S1000", -308, "terminated"}, {"01000", 5, "and more"}}, false},
      {{{"S1000", -307, "other"}}, false},
      {{{"HY000", -308, "ODBC 3 state"}}, true},
      {{{"40001", 0, "victim"}}, false},
  };
  for (const auto& c : cases) {
    // A fresh connection for each case, so that a mark left by one cannot decide the next.
    Connect();
    refptr<GDBError> error = StatementError(c.diags);
    EXPECT_EQ(conn_->IsBroken(), c.broken) << error->GetStatus().c_str() << " " << error->GetNativeErrors().c_str();
    if (c.broken) {
      EXPECT_NE(TraceText().find("The connection is broken. (SQLState "), std::string::npos);
    }
  }
}

TEST_F(GDBErrorTest, TheConnectionFormNeverMarksBroken) {
  Connect();
  odbc_.Script("SQLEndTran", {SQL_ERROR, {{"08S01", 0, "link failure"}}});
  // Leaves the record on the connection handle, which is the one the form without a statement
  // reads.
  odbc_.EndTran(SQL_HANDLE_DBC, conn_->GetRawHandle(), SQL_COMMIT);
  refptr<GDBError> error = new GDBError("SQLTransact", SQL_ERROR, *conn_);
  EXPECT_EQ(error->GetStatus(), "08S01");
  EXPECT_EQ(error->GetLastSql(), "");
  // The same state would mark the connection broken in the statement form.
  EXPECT_FALSE(conn_->IsBroken());
}

TEST_F(GDBErrorTest, ReturnCodesWithoutDiagnosticsGiveFixedMessages) {
  const struct {
    SQLRETURN rc;
    const char* message;
  } cases[] = {
      {SQL_SUCCESS, "SQL_SUCCESS"},
      {SQL_STILL_EXECUTING, "Function is still executing"},
      {SQL_NEED_DATA, "Parameter data value needed"},
      {SQL_NO_DATA, "No data found"},
      {SQL_INVALID_HANDLE, "Invalid handle"},
  };
  for (const auto& c : cases) {
    // The statement does hold a 42000 record, but for these return codes it must not be read:
    // states and native codes stay empty and the message depends on `rc` alone.
    refptr<GDBError> error = ErrorFor(c.rc, {{"42000", 1, "not read"}});
    EXPECT_EQ(error->GetMessageText(), c.message);
    EXPECT_EQ(error->GetStatus(), "");
    EXPECT_EQ(error->GetNativeErrors(), "");
    EXPECT_EQ(error->GetErrMsg()->GetCode(), "D019");
  }
}

TEST_F(GDBErrorTest, OnlyASecondRecordOfAnotherClassThanZeroIsUnexpected) {
  // 01004 starts with a zero and may follow another state quietly, while 42000 as a second state
  // is logged. Either way the states are all kept.
  StatementError({{"23000", 0, "dup"}, {"01004", 0, "cut"}});
  EXPECT_EQ(ErrorLog().find("UNEXPECTED SQLERROR"), std::string::npos);
  refptr<GDBError> error = StatementError({{"23000", 0, "dup"}, {"42000", 0, "syntax"}});
  EXPECT_EQ(error->GetStatus(), "23000,42000");
  EXPECT_NE(ErrorLog().find("UNEXPECTED SQLERROR: Got state '42000' as secondary message (after '23000')!"),
            std::string::npos);
}

// The first text has 600 characters and is cut to one less than the buffer, which leaves room for
// the terminator. A cut text must not be taken for a failed read or for the last record, or both
// the state and the next record would be lost.
TEST_F(GDBErrorTest, AMessageLongerThanTheBufferKeepsItsStateAndTheRecordsAfterIt) {
  const std::string long_text(600, 'x');
  refptr<GDBError> error = StatementError({{"40001", 0, long_text}, {"08S01", 0, "then lost"}});
  EXPECT_EQ(error->GetStatus(), "40001,08S01");
  EXPECT_EQ(error->GetMessageText().str(), std::string(kDiagTextSize - 1, 'x') + "\nthen lost");
  EXPECT_EQ(error->GetErrMsg()->GetCode(), "D032");
  // 40001 decides the coded error, and 08S01 in the second record still breaks the connection.
  EXPECT_TRUE(conn_->IsBroken());
}

// The reported state stays the driver's own, and the alias is kept apart from it. The same
// PostgreSQL state 57014 becomes S1008 if a cancel was sent and the timeout state S1T00 if not.
// The SQLite rows all carry S1000, so there the native code decides: 19 gives 23000, 5 and 6 give
// 40001, and 9 gives S1008. HYT00 is translated even for an unknown DBMS.
TEST_F(GDBErrorTest, ADialectAddsAliasStatesThatOnlyHasStateSees) {
  const struct {
    const char* dbms;
    FakeOdbc::Diag diag;
    bool cancel_sent;
    const char* aliases;
    const char* code;
  } cases[] = {
      {"PostgreSQL", {"23505", 1, "duplicate key"}, false, "23000", "D024"},
      {"PostgreSQL", {"23503", 1, "foreign key"}, false, "23000", "D024"},
      {"PostgreSQL", {"40P01", 1, "deadlock detected"}, false, "40001", "D032"},
      {"PostgreSQL", {"40001", 1, "serialization failure"}, false, "", "D032"},
      {"PostgreSQL", {"57014", 1, "canceling statement"}, true, "S1008", "D035"},
      {"PostgreSQL", {"57014", 1, "statement timeout"}, false, "S1T00", "D019"},
      {"SQLite", {"S1000", 19, "UNIQUE constraint failed"}, false, "23000", "D024"},
      {"SQLite", {"S1000", 5, "database is locked"}, false, "40001", "D032"},
      {"SQLite", {"S1000", 6, "table is locked"}, false, "40001", "D032"},
      {"SQLite", {"S1000", 9, "interrupted"}, false, "S1008", "D035"},
      {"SQLite", {"S1000", 1, "no such table"}, false, "", "D019"},
      {"Generic DB", {"HYT00", 0, "timeout"}, false, "S1T00", "D019"},
      {"Generic DB", {"23505", 0, "unknown systems keep their states"}, false, "", "D019"},
  };
  for (const auto& c : cases) {
    // Reconnecting is what switches the dialect, as it belongs to the context.
    Connect(c.dbms);
    refptr<GDBError> error = StatementError({c.diag}, SQL_ERROR, c.cancel_sent);
    EXPECT_EQ(error->GetStatus().str(), c.diag.state) << c.dbms << " " << c.diag.state;
    EXPECT_EQ(error->GetAliasStates(), c.aliases) << c.dbms << " " << c.diag.state;
    EXPECT_EQ(error->GetErrMsg()->GetCode(), c.code) << c.dbms << " " << c.diag.state;
  }
}

TEST_F(GDBErrorTest, AStoppedAdaptiveServerMarksTheApplicationUnhealthy) {
  StatementError({{"S1000", -301, "[Sybase][ODBC Driver][Adaptive Server Anywhere]Internal database error"}});
  ASSERT_EQ(app_.unhealthy.size(), 1u);
  EXPECT_EQ(app_.unhealthy[0],
            "Database has stopped with an internal error!\nPlease restart the database and then restart the web "
            "application.\n\nDatabase error:\n[Sybase][ODBC Driver][Adaptive Server Anywhere]Internal database error");
  // Native code -301 is not enough by itself: with another text, no second report is added.
  StatementError({{"S1000", -301, "[Adaptive Server Anywhere]Another error"}});
  EXPECT_EQ(app_.unhealthy.size(), 1u);
}

TEST_F(GDBErrorTest, TheContextsSecretsNeverReachTheRecordOrTheTrace) {
  // The word comes from the PWD part of the string in Connect. It has to be masked before the text
  // is stored or traced.
  refptr<GDBError> error = StatementError({{"28000", 0, "[x]user with password pa55word refused"}});
  EXPECT_EQ(error->GetMessageText(), "[x]user with password ******** refused");
  EXPECT_EQ(TraceText().find("pa55word"), std::string::npos);
}

}  // namespace
