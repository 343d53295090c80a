/*
 * Checks that an ODBC environment is set up completely or not at all, and where LogError sends
 * what a call left behind. Success writes nothing, information goes to the trace, and failures go
 * to the error log. The tests script a result, make the driver call that leaves its records on a
 * handle, and then pass the return code and handles to LogError.
 */
#include "engine/db/connection/gdbenv.h"

#include <gtest/gtest.h>

#include "engine/db/connection/secret_mask.h"
#include "tests/engine/db/db_test_fixture.h"

namespace {

class GDBEnvTest : public DbTest {
 protected:
  FakeOdbc odbc_;
  GDBEnv env_{odbc_};
};

TEST_F(GDBEnvTest, DeclaresItselfOdbcVersionTwo) {
  EXPECT_EQ(odbc_.Count("SQLAllocHandle ENV"), 1);
  EXPECT_EQ(odbc_.Count("SQLSetEnvAttr 200=2"), 1);  // SQL_ATTR_ODBC_VERSION = SQL_OV_ODBC2
}

TEST_F(GDBEnvTest, AnEnvironmentThatCannotBeMadeIsAFailedAssertion) {
  for (const char* call : {"SQLAllocHandle ENV", "SQLSetEnvAttr"}) {
    FakeOdbc odbc;
    odbc.Script(call, {SQL_ERROR, {}});
    // The constructor raises, so no destructor runs for the environment. In the second case the
    // handle is already allocated when the attribute call fails, and it must still be freed.
    std::unique_ptr<GFatalExc> raised = Raised<GFatalExc>([&] { GDBEnv env(odbc); });
    ASSERT_TRUE(raised) << call;
    EXPECT_EQ(raised->GetError()->GetCode(), "W001");
    EXPECT_EQ(Attr(raised->GetError(), "expr"), "SQL_SUCCEEDED(rc)");
    EXPECT_EQ(odbc.OpenHandles(), 0) << call;
  }
}

TEST_F(GDBEnvTest, SuccessLogsNothingAtAll) {
  env_.LogError("SQLExecDirect", SQL_SUCCESS, SQL_NULL_HDBC, SQL_NULL_HSTMT);
  EXPECT_TRUE(tracer_.scopes.empty());
  EXPECT_TRUE(tracer_.lines.empty());
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(GDBEnvTest, InformationGoesToTheTraceAsOneText) {
  odbc_.Script("SQLSetEnvAttr", {SQL_SUCCESS_WITH_INFO,
                                 {{"01S02", -1, "[SQLite]option value changed"},
                                  {"01004", 0, "String data, right truncated"}}});
  // This call only serves to leave the scripted records on the environment handle, where LogError
  // looks when it gets neither a connection nor a statement.
  odbc_.SetEnvAttr(env_.GetHandle(), SQL_ATTR_CONNECTION_POOLING, nullptr, 0);
  env_.LogError("SQLSetConnectOption", SQL_SUCCESS_WITH_INFO, SQL_NULL_HDBC, SQL_NULL_HSTMT);
  ASSERT_EQ(tracer_.scopes.size(), 1u);
  EXPECT_EQ(tracer_.scopes[0], "GDBEnv::LogError(msg='SQLSetConnectOption')");
  ASSERT_EQ(tracer_.lines.size(), 1u);
  // Both records go out in one trace line. The leading "[SQLite]" is dropped, and the native codes
  // -1 and 0 are not shown.
  EXPECT_EQ(tracer_.lines[0],
            "SQL Info in SQLSetConnectOption 01S02: option value changed\n 01004: String data, right truncated\n");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(GDBEnvTest, FailuresGoToTheErrorLogWithTheMostSpecificHandlesRecords) {
  SQLHANDLE dbc = SQL_NULL_HANDLE;
  SQLHANDLE stmt = SQL_NULL_HANDLE;
  odbc_.AllocHandle(SQL_HANDLE_DBC, env_.GetHandle(), &dbc);
  odbc_.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  // The connection and the statement each carry a record of their own, so the log shows which
  // handle was read.
  odbc_.Script("SQLDisconnect", {SQL_ERROR, {{"25000", 0, "[DM]connection record"}}});
  odbc_.Disconnect(dbc);
  odbc_.Script("SQLExecDirect", {SQL_ERROR, {{"S1000", 5, "[a][b]locked"}}});
  odbc_.ExecDirect(stmt, nullptr, 0);
  env_.LogError("SQLExecDirect", SQL_ERROR, dbc, stmt);
  env_.LogError("SQLDisconnect", SQL_ERROR, dbc, SQL_NULL_HSTMT);
  const std::string log = ErrorLog();
  // The statement wins when both handles are given. Only the first bracketed part is removed:
  // "[a][b]locked" becomes "[b]locked".
  EXPECT_NE(log.find("SQL Error in SQLExecDirect S1000: [b]locked\n"), std::string::npos) << log;
  EXPECT_NE(log.find("SQL Error in SQLDisconnect 25000: connection record\n"), std::string::npos) << log;
  EXPECT_TRUE(tracer_.lines.empty());
}

// For these codes the line depends on the return code alone, so no handle with records is needed.
TEST_F(GDBEnvTest, ReturnCodesWithoutDiagnosticsWriteTheirOwnLine) {
  const struct {
    SQLRETURN rc;
    const char* line;
  } cases[] = {
      {SQL_STILL_EXECUTING, "SQL Error in op: Function is still executing!"},
      {SQL_NEED_DATA, "SQL Error in op: Parameter data value needed!"},
      {SQL_NO_DATA, "SQL Error in op: No data found!"},
      {SQL_INVALID_HANDLE, "SQL Error in op: Invalid handle!"},
  };
  for (const auto& c : cases) {
    env_.LogError("op", c.rc, SQL_NULL_HDBC, SQL_NULL_HSTMT);
    EXPECT_NE(ErrorLog().find(c.line), std::string::npos) << c.line;
  }
}

TEST_F(GDBEnvTest, SecretsAreMaskedInLoggedTexts) {
  SecretMask secrets;
  // Only the value of PWD has to disappear; the words around it in the driver's message stay
  // readable.
  secrets.AddConnectionString(GStr("Driver=x;PWD=hunter22"));
  odbc_.Script("SQLSetEnvAttr", {SQL_ERROR, {{"28000", 0, "[x]login with hunter22 refused"}}});
  odbc_.SetEnvAttr(env_.GetHandle(), SQL_ATTR_CONNECTION_POOLING, nullptr, 0);
  env_.LogError("SQLConnect", SQL_ERROR, SQL_NULL_HDBC, SQL_NULL_HSTMT, &secrets);
  const std::string log = ErrorLog();
  EXPECT_EQ(log.find("hunter22"), std::string::npos) << log;
  EXPECT_NE(log.find("login with ******** refused"), std::string::npos) << log;
}

}  // namespace
