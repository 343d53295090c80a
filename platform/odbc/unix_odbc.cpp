// The production odbc::Api: each call goes unchanged to unixODBC.
#include "platform/odbc/odbc_api.h"

#include <dlfcn.h>

namespace odbc {
namespace {

// Holds no state of its own: an override hands its arguments over in the same order and returns
// the SQLRETURN as it came, so checking the result and reading the diagnostics stay with the
// caller. `override` turns a signature that drifts from Api into a compile error.
class UnixOdbcApi final : public Api {
 public:
  // unixODBC loads libodbcinst for its look-ups in the ini files and unloads
  // it again, each time; kept loaded, it is not loaded anew per connection,
  // and its cache of the ini files stays reachable (unloaded, LeakSanitizer
  // reports it at exit).
  UnixOdbcApi() { dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE); }

  // `input` is the parent (null for an environment, the environment for a connection, the
  // connection for a statement). The caller owns `*output` and gives it back through FreeHandle
  // with the same `type`, children before parents.
  SQLRETURN AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) override {
    return SQLAllocHandle(type, input, output);
  }
  SQLRETURN FreeHandle(SQLSMALLINT type, SQLHANDLE handle) override { return SQLFreeHandle(type, handle); }
  // `value` is not always an address: integer attributes travel in the pointer itself, such as the
  // ODBC version, which must be set before a connection is allocated. Nothing here may therefore
  // dereference it.
  SQLRETURN SetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) override {
    return SQLSetEnvAttr(env, attribute, value, length);
  }
  // Records count from 1, and SQL_NO_DATA ends the list. The next call on the same handle discards
  // them, so they must be read straight after the call that failed.
  SQLRETURN GetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state, SQLINTEGER* native,
                       SQLCHAR* text, SQLSMALLINT text_size, SQLSMALLINT* text_length) override {
    return SQLGetDiagRec(type, handle, record, state, native, text, text_size, text_length);
  }

  SQLRETURN Connect(SQLHDBC dbc, SQLCHAR* source, SQLSMALLINT source_length, SQLCHAR* user, SQLSMALLINT user_length,
                    SQLCHAR* password, SQLSMALLINT password_length) override {
    return SQLConnect(dbc, source, source_length, user, user_length, password, password_length);
  }
  // `out` receives the completed connection string. `out_length` tells its full length even when
  // `out_size` was too small, which is how a caller notices the cut.
  SQLRETURN DriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT in_length, SQLCHAR* out,
                          SQLSMALLINT out_size, SQLSMALLINT* out_length, SQLUSMALLINT completion) override {
    return SQLDriverConnect(dbc, window, in, in_length, out, out_size, out_length, completion);
  }
  // Ends the session but keeps the handle, which can connect again or must still go through
  // FreeHandle. It fails while a manual-commit transaction is open, so EndTran comes first.
  SQLRETURN Disconnect(SQLHDBC dbc) override { return SQLDisconnect(dbc); }
  SQLRETURN SetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) override {
    return SQLSetConnectAttr(dbc, attribute, value, length);
  }
  SQLRETURN GetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                           SQLINTEGER* length) override {
    return SQLGetConnectAttr(dbc, attribute, value, size, length);
  }
  SQLRETURN GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                    SQLSMALLINT* length) override {
    return SQLGetInfo(dbc, type, value, size, length);
  }
  // `handle_type` decides the reach: a connection handle ends that connection's transaction, an
  // environment handle those of all its connections.
  SQLRETURN EndTran(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT completion) override {
    return SQLEndTran(handle_type, handle, completion);
  }

  // Despite its name this normally keeps the handle: SQL_CLOSE ends the cursor, while SQL_UNBIND
  // and SQL_RESET_PARAMS drop the buffers given to BindCol and BindParameter.
  SQLRETURN FreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) override { return SQLFreeStmt(stmt, option); }
  SQLRETURN SetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) override {
    return SQLSetStmtAttr(stmt, attribute, value, length);
  }
  SQLRETURN GetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                        SQLINTEGER* length) override {
    return SQLGetStmtAttr(stmt, attribute, value, size, length);
  }
  SQLRETURN Prepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) override {
    return SQLPrepare(stmt, text, length);
  }
  SQLRETURN Execute(SQLHSTMT stmt) override { return SQLExecute(stmt); }
  SQLRETURN ExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) override {
    return SQLExecDirect(stmt, text, length);
  }
  SQLRETURN DescribeParam(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                          SQLSMALLINT* nullable) override {
    return SQLDescribeParam(stmt, number, type, size, digits, nullable);
  }
  // Only the addresses are recorded here; `value` and `indicator` are read at Execute or
  // ExecDirect, so both must stay alive and in place until then.
  SQLRETURN BindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT direction, SQLSMALLINT c_type,
                          SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                          SQLLEN value_size, SQLLEN* indicator) override {
    return SQLBindParameter(stmt, number, direction, c_type, sql_type, size, digits, value, value_size, indicator);
  }
  // Drives parameters whose data is sent at execution. After Execute answers SQL_NEED_DATA, each
  // call yields the `value` pointer bound for the next parameter wanted, and PutData sends its
  // pieces. With two such parameters it is called three times: the third finds none left and runs
  // the statement.
  SQLRETURN ParamData(SQLHSTMT stmt, SQLPOINTER* value) override { return SQLParamData(stmt, value); }
  SQLRETURN PutData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length) override {
    return SQLPutData(stmt, data, length);
  }
  // The buffers are filled by later Fetch calls, so they must outlive the fetching or be unbound
  // first; a null `value` unbinds the column.
  SQLRETURN BindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value, SQLLEN value_size,
                    SQLLEN* indicator) override {
    return SQLBindCol(stmt, column, c_type, value, value_size, indicator);
  }
  SQLRETURN Fetch(SQLHSTMT stmt) override { return SQLFetch(stmt); }
  // Repeated calls on one column return successive pieces. Ten characters read as SQL_C_CHAR into
  // a 5-byte buffer come as 4, 4 and 2, each with a NUL; the first two calls return
  // SQL_SUCCESS_WITH_INFO and the last SQL_SUCCESS.
  SQLRETURN GetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value, SQLLEN value_size,
                    SQLLEN* indicator) override {
    return SQLGetData(stmt, column, c_type, value, value_size, indicator);
  }
  SQLRETURN NumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) override { return SQLNumResultCols(stmt, count); }
  // `field` selects the output used: character fields fill `text` and `text_length`, numeric ones
  // `number`.
  SQLRETURN ColAttribute(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                         SQLSMALLINT text_size, SQLSMALLINT* text_length, SQLLEN* number) override {
    return SQLColAttribute(stmt, column, field, text, text_size, text_length, number);
  }
  SQLRETURN DescribeCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT name_size,
                        SQLSMALLINT* name_length, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                        SQLSMALLINT* nullable) override {
    return SQLDescribeCol(stmt, column, name, name_size, name_length, type, size, digits, nullable);
  }
  SQLRETURN RowCount(SQLHSTMT stmt, SQLLEN* count) override { return SQLRowCount(stmt, count); }
  SQLRETURN MoreResults(SQLHSTMT stmt) override { return SQLMoreResults(stmt); }
  // May come from another thread while the statement is executing. A lock added around these calls
  // would make it wait for the very call it has to end.
  SQLRETURN Cancel(SQLHSTMT stmt) override { return SQLCancel(stmt); }

  // The answer is a result set on `stmt`, read with Fetch like a query's. Null and empty names
  // mean different things to the driver, and `_` and `%` act as wildcards in `schema` and `table`;
  // both reach it untouched, so escaping is the caller's work.
  SQLRETURN Tables(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalog_length, SQLCHAR* schema,
                   SQLSMALLINT schema_length, SQLCHAR* table, SQLSMALLINT table_length, SQLCHAR* types,
                   SQLSMALLINT types_length) override {
    return SQLTables(stmt, catalog, catalog_length, schema, schema_length, table, table_length, types, types_length);
  }
  SQLRETURN Columns(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalog_length, SQLCHAR* schema,
                    SQLSMALLINT schema_length, SQLCHAR* table, SQLSMALLINT table_length, SQLCHAR* column,
                    SQLSMALLINT column_length) override {
    return SQLColumns(stmt, catalog, catalog_length, schema, schema_length, table, table_length, column,
                      column_length);
  }
  SQLRETURN PrimaryKeys(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalog_length, SQLCHAR* schema,
                        SQLSMALLINT schema_length, SQLCHAR* table, SQLSMALLINT table_length) override {
    return SQLPrimaryKeys(stmt, catalog, catalog_length, schema, schema_length, table, table_length);
  }
  // The table names given choose the direction: only `pk_table` lists the keys that refer to it,
  // only `fk_table` the keys it holds itself.
  SQLRETURN ForeignKeys(SQLHSTMT stmt, SQLCHAR* pk_catalog, SQLSMALLINT pk_catalog_length, SQLCHAR* pk_schema,
                        SQLSMALLINT pk_schema_length, SQLCHAR* pk_table, SQLSMALLINT pk_table_length,
                        SQLCHAR* fk_catalog, SQLSMALLINT fk_catalog_length, SQLCHAR* fk_schema,
                        SQLSMALLINT fk_schema_length, SQLCHAR* fk_table, SQLSMALLINT fk_table_length) override {
    return SQLForeignKeys(stmt, pk_catalog, pk_catalog_length, pk_schema, pk_schema_length, pk_table,
                          pk_table_length, fk_catalog, fk_catalog_length, fk_schema, fk_schema_length, fk_table,
                          fk_table_length);
  }
  SQLRETURN Statistics(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalog_length, SQLCHAR* schema,
                       SQLSMALLINT schema_length, SQLCHAR* table, SQLSMALLINT table_length, SQLUSMALLINT unique,
                       SQLUSMALLINT reserved) override {
    return SQLStatistics(stmt, catalog, catalog_length, schema, schema_length, table, table_length, unique,
                         reserved);
  }
};

}  // namespace

// Built on the first call, once even if threads race for it, and that is when libodbcinst gets
// loaded. Callers share this one object and must not delete it.
Api& UnixOdbc() {
  static UnixOdbcApi api;
  return api;
}

}  // namespace odbc
