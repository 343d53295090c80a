// A scripted ODBC driver (odbc::Api) for the paths no real driver produces on
// demand: chosen return codes, SQLSTATEs, native codes and message texts,
// runs of SQL_STILL_EXECUTING, and a record of every call made.
//
//   FakeOdbc odbc;
//   odbc.Script("SQLExecDirect", {SQL_ERROR, {{"S1000", -308, "[ASA]Connection lost"}}});
//   odbc.ScriptStillExecuting("SQLExecute", 3);   // three times 2, then success
//   ... code under test ...
//   EXPECT_EQ(odbc.Count("SQLEndTran ROLLBACK"), 1);
//
// An unscripted call succeeds without diagnostics. The diagnostics of a call
// belong to the handle it was made on (the statement's, the connection's or
// the environment's) and are replaced by the next call on that handle, as in
// ODBC. Thread-safe: one lock around everything.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/odbc/odbc_api.h"

class FakeOdbc : public odbc::Api {
 public:
  struct Diag {
    std::string state;
    SQLINTEGER native = 0;
    std::string text;
  };
  struct Outcome {
    SQLRETURN rc = SQL_SUCCESS;
    std::vector<Diag> diags;
  };

  FakeOdbc() = default;
  FakeOdbc(const FakeOdbc&) = delete;
  FakeOdbc& operator=(const FakeOdbc&) = delete;

  // The next unanswered calls of `call` ("SQLEndTran", "SQLExecDirect", ...)
  // answer the scripted outcomes in order.
  void Script(const std::string& call, Outcome outcome);
  // `count` answers SQL_STILL_EXECUTING, then `final` (by default success).
  void ScriptStillExecuting(const std::string& call, int count);
  void ScriptStillExecuting(const std::string& call, int count, Outcome final);

  // The calls so far, each its name and for some a detail: "SQLEndTran COMMIT",
  // "SQLSetConnectAttr 108=8", "SQLExecDirect <sql>", "SQLConnect <source>".
  std::vector<std::string> Calls() const;
  // How many calls began with `prefix`.
  int Count(const std::string& prefix) const;
  void ClearCalls();
  // Handles allocated and not yet freed.
  int OpenHandles() const;

  // What SQLGetInfo answers: texts and 32-bit numbers by info type.
  void SetInfoText(SQLUSMALLINT type, std::string text);
  void SetInfoNumber(SQLUSMALLINT type, SQLUINTEGER number);
  // What SQLGetConnectAttr and SQLGetStmtAttr answer for an attribute never set.
  void SetAttributeDefault(SQLINTEGER attribute, SQLULEN value);
  // The attribute reads `value` on every handle whatever is set: a driver
  // that accepts an option and ignores it.
  void KeepAttribute(SQLINTEGER attribute, SQLULEN value);
  // The completed connection string SQLDriverConnect hands back.
  void SetCompletedConnection(std::string text);

  SQLRETURN AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) override;
  SQLRETURN FreeHandle(SQLSMALLINT type, SQLHANDLE handle) override;
  SQLRETURN SetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) override;
  SQLRETURN GetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state, SQLINTEGER* native,
                       SQLCHAR* text, SQLSMALLINT text_size, SQLSMALLINT* text_length) override;
  SQLRETURN Connect(SQLHDBC dbc, SQLCHAR* source, SQLSMALLINT source_length, SQLCHAR* user, SQLSMALLINT user_length,
                    SQLCHAR* password, SQLSMALLINT password_length) override;
  SQLRETURN DriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT in_length, SQLCHAR* out,
                          SQLSMALLINT out_size, SQLSMALLINT* out_length, SQLUSMALLINT completion) override;
  SQLRETURN Disconnect(SQLHDBC dbc) override;
  SQLRETURN SetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) override;
  SQLRETURN GetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                           SQLINTEGER* length) override;
  SQLRETURN GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                    SQLSMALLINT* length) override;
  SQLRETURN EndTran(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT completion) override;
  SQLRETURN FreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) override;
  SQLRETURN SetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) override;
  SQLRETURN GetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                        SQLINTEGER* length) override;
  SQLRETURN Prepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) override;
  SQLRETURN Execute(SQLHSTMT stmt) override;
  SQLRETURN ExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) override;
  SQLRETURN DescribeParam(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                          SQLSMALLINT* nullable) override;
  SQLRETURN BindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT direction, SQLSMALLINT c_type,
                          SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                          SQLLEN value_size, SQLLEN* indicator) override;
  SQLRETURN ParamData(SQLHSTMT stmt, SQLPOINTER* value) override;
  SQLRETURN PutData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length) override;
  SQLRETURN BindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value, SQLLEN value_size,
                    SQLLEN* indicator) override;
  SQLRETURN Fetch(SQLHSTMT stmt) override;
  SQLRETURN GetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value, SQLLEN value_size,
                    SQLLEN* indicator) override;
  SQLRETURN NumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) override;
  SQLRETURN ColAttribute(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                         SQLSMALLINT text_size, SQLSMALLINT* text_length, SQLLEN* number) override;
  SQLRETURN DescribeCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT name_size,
                        SQLSMALLINT* name_length, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                        SQLSMALLINT* nullable) override;
  SQLRETURN RowCount(SQLHSTMT stmt, SQLLEN* count) override;
  SQLRETURN MoreResults(SQLHSTMT stmt) override;
  SQLRETURN Cancel(SQLHSTMT stmt) override;
  SQLRETURN Tables(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalog_length, SQLCHAR* schema,
                   SQLSMALLINT schema_length, SQLCHAR* table, SQLSMALLINT table_length, SQLCHAR* types,
                   SQLSMALLINT types_length) override;
  SQLRETURN Columns(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalog_length, SQLCHAR* schema,
                    SQLSMALLINT schema_length, SQLCHAR* table, SQLSMALLINT table_length, SQLCHAR* column,
                    SQLSMALLINT column_length) override;
  SQLRETURN PrimaryKeys(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalog_length, SQLCHAR* schema,
                        SQLSMALLINT schema_length, SQLCHAR* table, SQLSMALLINT table_length) override;
  SQLRETURN ForeignKeys(SQLHSTMT stmt, SQLCHAR* pk_catalog, SQLSMALLINT pk_catalog_length, SQLCHAR* pk_schema,
                        SQLSMALLINT pk_schema_length, SQLCHAR* pk_table, SQLSMALLINT pk_table_length,
                        SQLCHAR* fk_catalog, SQLSMALLINT fk_catalog_length, SQLCHAR* fk_schema,
                        SQLSMALLINT fk_schema_length, SQLCHAR* fk_table, SQLSMALLINT fk_table_length) override;
  SQLRETURN Statistics(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalog_length, SQLCHAR* schema,
                       SQLSMALLINT schema_length, SQLCHAR* table, SQLSMALLINT table_length, SQLUSMALLINT unique,
                       SQLUSMALLINT reserved) override;

 private:
  struct Handle {
    SQLSMALLINT type;
    std::vector<Diag> diags;
    std::map<SQLINTEGER, SQLULEN> attributes;
  };

  // Records the call, takes its next outcome and leaves the outcome's
  // diagnostics on the handle; the caller holds lock_.
  SQLRETURN Answer(SQLHANDLE handle, const std::string& call, const std::string& detail = std::string());
  Handle* Find(SQLHANDLE handle);
  // An attribute call answered by the script: a success stores the value on
  // the handle; reading gives the stored value, else the default, else 0.
  SQLRETURN StoreAttribute(SQLHANDLE handle, const char* call, SQLINTEGER attribute, SQLPOINTER value);
  SQLRETURN ReadAttribute(SQLHANDLE handle, const char* call, SQLINTEGER attribute, SQLULEN& number);

  mutable std::mutex lock_;
  std::map<std::string, std::deque<Outcome>> scripts_;
  std::vector<std::string> calls_;
  std::map<Handle*, std::unique_ptr<Handle>> handles_;
  std::map<SQLUSMALLINT, std::string> info_texts_;
  std::map<SQLUSMALLINT, SQLUINTEGER> info_numbers_;
  std::map<SQLINTEGER, SQLULEN> attribute_defaults_;
  std::map<SQLINTEGER, SQLULEN> kept_attributes_;
  std::string completed_connection_;
};
