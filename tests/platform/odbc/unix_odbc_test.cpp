/*
 * Runs the ODBC interface against a real driver manager and SQLite driver, to pin down what an
 * application declared as ODBC 2 gets to see. The fixture connects to a new database file and
 * hands each test one statement handle, which the test uses again and again. Between uses the
 * cursor must be closed or the parameters reset. The tests cover error states, date type codes and
 * a value's way in and out.
 */
#include "platform/odbc/odbc_api.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/temp_dir.h"

namespace {

// ODBC declares its input strings non-const, hence the cast. The pointer lives no longer than the
// string, so a temporary is good only within the call it is passed to.
SQLCHAR* Text(const std::string& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }

// An environment declared ODBC 2 and a connection to a fresh SQLite file,
// through the real driver manager.
class UnixOdbcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(api_.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
    // The version has to be set before a connection handle is allocated from the environment.
    ASSERT_EQ(api_.SetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0),
              SQL_SUCCESS);
    ASSERT_EQ(api_.AllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
    const std::string connection = SqliteConnectionString(dir_ / "t.db");
    // Connecting may succeed with SQL_SUCCESS_WITH_INFO, so plain SQL_SUCCESS would be too strict
    // a check.
    ASSERT_TRUE(SQL_SUCCEEDED(api_.DriverConnect(dbc_, nullptr, Text(connection), SQL_NTS, nullptr, 0, nullptr,
                                                 SQL_DRIVER_NOPROMPT)));
    ASSERT_EQ(api_.AllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_), SQL_SUCCESS);
  }
  // Also runs when an assertion in SetUp failed, so each handle is checked first. Handles go in
  // the reverse order of their making, and a connection must be disconnected before it can be
  // freed.
  void TearDown() override {
    if (stmt_) api_.FreeHandle(SQL_HANDLE_STMT, stmt_);
    if (dbc_) {
      api_.Disconnect(dbc_);
      api_.FreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_) api_.FreeHandle(SQL_HANDLE_ENV, env_);
  }

  // Closes the cursor so the statement can run again. That also drops results and diagnostics, so
  // a test that needs either calls ExecDirect itself.
  SQLRETURN Exec(const std::string& sql) {
    const SQLRETURN rc = api_.ExecDirect(stmt_, Text(sql), SQL_NTS);
    api_.FreeStmt(stmt_, SQL_CLOSE);
    return rc;
  }

  TempDir dir_;
  TestOdbcDrivers drivers_;
  odbc::Api& api_ = odbc::UnixOdbc();
  SQLHANDLE env_ = SQL_NULL_HANDLE;
  SQLHANDLE dbc_ = SQL_NULL_HANDLE;
  SQLHANDLE stmt_ = SQL_NULL_HANDLE;
};

TEST_F(UnixOdbcTest, AFailedStatementLeavesAVersionTwoStateWithTheDriversCode) {
  ASSERT_EQ(Exec("CREATE TABLE t (id INTEGER PRIMARY KEY)"), SQL_SUCCESS);
  ASSERT_EQ(Exec("INSERT INTO t VALUES (1)"), SQL_SUCCESS);
  // Calls ExecDirect itself, since the FreeStmt in Exec would wipe the diagnostics read below.
  ASSERT_EQ(api_.ExecDirect(stmt_, Text("INSERT INTO t VALUES (1)"), SQL_NTS), SQL_ERROR);
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR text[256] = {};
  SQLSMALLINT length = 0;
  ASSERT_EQ(api_.GetDiagRec(SQL_HANDLE_STMT, stmt_, 1, state, &native, text, sizeof text, &length), SQL_SUCCESS);
  // ODBC 2 calls the general error S1000; ODBC 3 calls it HY000.
  EXPECT_STREQ(reinterpret_cast<char*>(state), "S1000");
  EXPECT_EQ(native, 19);  // SQLITE_CONSTRAINT
  EXPECT_NE(std::string(reinterpret_cast<char*>(text)).find("UNIQUE constraint failed"), std::string::npos);
  EXPECT_EQ(api_.GetDiagRec(SQL_HANDLE_STMT, stmt_, 2, state, &native, text, sizeof text, &length), SQL_NO_DATA);
}

TEST_F(UnixOdbcTest, DatesDescribeThemselvesWithTheVersionTwoTypeCodes) {
  ASSERT_EQ(Exec("CREATE TABLE d (day DATE, at TIMESTAMP)"), SQL_SUCCESS);
  // The table is empty: columns can be described without a row.
  ASSERT_EQ(api_.ExecDirect(stmt_, Text("SELECT day, at FROM d"), SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT type = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(api_.DescribeCol(stmt_, 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr)));
  EXPECT_EQ(type, SQL_DATE);  // 9, not SQL_TYPE_DATE (91)
  ASSERT_TRUE(SQL_SUCCEEDED(api_.DescribeCol(stmt_, 2, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr)));
  EXPECT_EQ(type, SQL_TIMESTAMP);  // 11
}

TEST_F(UnixOdbcTest, DataTravelsBothWays) {
  ASSERT_EQ(Exec("CREATE TABLE v (name TEXT)"), SQL_SUCCESS);
  ASSERT_EQ(api_.Prepare(stmt_, Text("INSERT INTO v VALUES (?)"), SQL_NTS), SQL_SUCCESS);
  char value[] = "kestro";
  // SQL_NTS says the value ends at its zero byte. The binding keeps the addresses of `value` and
  // `indicator`, which are read only at Execute, so both must live until then.
  SQLLEN indicator = SQL_NTS;
  ASSERT_EQ(api_.BindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 16, 0, value, 0, &indicator),
            SQL_SUCCESS);
  ASSERT_EQ(api_.Execute(stmt_), SQL_SUCCESS);
  // Drops the bound addresses before the handle is used for a statement without parameters.
  api_.FreeStmt(stmt_, SQL_RESET_PARAMS);
  ASSERT_EQ(api_.ExecDirect(stmt_, Text("SELECT name FROM v"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(api_.Fetch(stmt_), SQL_SUCCESS);
  char read[32] = {};
  SQLLEN read_length = 0;
  ASSERT_EQ(api_.GetData(stmt_, 1, SQL_C_CHAR, read, sizeof read, &read_length), SQL_SUCCESS);
  EXPECT_STREQ(read, "kestro");
  EXPECT_EQ(api_.Fetch(stmt_), SQL_NO_DATA);
}

}  // namespace
