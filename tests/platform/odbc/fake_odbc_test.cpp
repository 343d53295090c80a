// The scripted driver the database tests rely on behaves as ODBC does.
#include "tests/fakes/fake_odbc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Opens an environment, a connection under it and a statement under that, so each test starts with
// three handles.
class FakeOdbcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    odbc_.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    odbc_.AllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    odbc_.AllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
  }

  FakeOdbc odbc_;
  SQLHANDLE env_ = SQL_NULL_HANDLE;
  SQLHANDLE dbc_ = SQL_NULL_HANDLE;
  SQLHANDLE stmt_ = SQL_NULL_HANDLE;
};

TEST_F(FakeOdbcTest, ScriptedOutcomesComeInOrderThenSuccess) {
  // The two waiting answers come before the scripted error. The fourth call finds the script used
  // up and gets plain success.
  odbc_.ScriptStillExecuting("SQLExecute", 2, {SQL_ERROR, {{"40001", 1205, "victim"}}});
  EXPECT_EQ(odbc_.Execute(stmt_), SQL_STILL_EXECUTING);
  EXPECT_EQ(odbc_.Execute(stmt_), SQL_STILL_EXECUTING);
  EXPECT_EQ(odbc_.Execute(stmt_), SQL_ERROR);
  EXPECT_EQ(odbc_.Execute(stmt_), SQL_SUCCESS);
  // Calls answered with SQL_STILL_EXECUTING count too: 2 + 1 + 1 = 4.
  EXPECT_EQ(odbc_.Count("SQLExecute"), 4);
}

TEST_F(FakeOdbcTest, DiagnosticsBelongToTheHandleAndLastUntilItsNextCall) {
  // The second message, 600 characters long, is meant not to fit the 511-byte buffer below.
  odbc_.Script("SQLExecDirect", {SQL_ERROR, {{"23000", 2627, "duplicate"}, {"01000", 0, std::string(600, 'x')}}});
  odbc_.ExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>("INSERT")), SQL_NTS);
  SQLCHAR state[6];
  SQLINTEGER native = 0;
  SQLCHAR text[511];
  SQLSMALLINT length = 0;
  EXPECT_EQ(odbc_.GetDiagRec(SQL_HANDLE_STMT, stmt_, 1, state, &native, text, sizeof text, &length), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(state), "23000");
  EXPECT_EQ(native, 2627);
  EXPECT_EQ(odbc_.GetDiagRec(SQL_HANDLE_STMT, stmt_, 2, state, &native, text, sizeof text, &length),
            SQL_SUCCESS_WITH_INFO);
  // The length tells the full size of the message although the buffer holds only 510 characters
  // and the closing zero.
  EXPECT_EQ(length, 600);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text)).size(), 510u);
  EXPECT_EQ(odbc_.GetDiagRec(SQL_HANDLE_STMT, stmt_, 3, state, &native, text, sizeof text, &length), SQL_NO_DATA);
  // The error belongs to the statement, so its connection has no record of it.
  EXPECT_EQ(odbc_.GetDiagRec(SQL_HANDLE_DBC, dbc_, 1, state, &native, text, sizeof text, &length), SQL_NO_DATA);
  // Reading the records left them in place; this is the next call on the statement, and it drops
  // them.
  odbc_.FreeStmt(stmt_, SQL_CLOSE);
  EXPECT_EQ(odbc_.GetDiagRec(SQL_HANDLE_STMT, stmt_, 1, state, &native, text, sizeof text, &length), SQL_NO_DATA);
}

TEST_F(FakeOdbcTest, CountsItsHandles) {
  EXPECT_EQ(odbc_.OpenHandles(), 3);
  odbc_.FreeHandle(SQL_HANDLE_STMT, stmt_);
  // The second free is refused and must not lower the count again: 3 - 1 = 2.
  EXPECT_EQ(odbc_.FreeHandle(SQL_HANDLE_STMT, stmt_), SQL_INVALID_HANDLE);
  EXPECT_EQ(odbc_.OpenHandles(), 2);
}

}  // namespace
