// odbc::Api: the one road from the database layer to ODBC.
//
// Every ODBC call the engine makes goes through this interface, so that tests
// can put a scripted driver (tests/fakes/fake_odbc.h) in place of the real
// driver manager and drive the failure paths no real driver produces on
// demand. The production implementation, UnixOdbc(), forwards each call
// unchanged to the unixODBC driver manager.
//
// The calls are the ODBC 3 functions (SQLAllocHandle, SQLGetDiagRec,
// SQLEndTran, SQLSetConnectAttr, ...); the engine declares its environment
// SQL_OV_ODBC2, so drivers report the version-2 SQLSTATEs (S1000, S1008, ...)
// and the date and time type codes 9, 10 and 11. Arguments, results and the
// meaning of every constant are those of the ODBC standard; the
// constants that unixODBC's headers lack are defined below.
//
// Thread-safety is the driver manager's: any thread may call, each handle is
// used by one thread at a time (SQLCancel excepted, where a driver allows it).
#pragma once

#include <sql.h>
#include <sqlext.h>

namespace odbc {

// Microsoft SQL Server's connection option for snapshot isolation, and its level.
inline constexpr SQLINTEGER SQL_COPT_SS_TXN_ISOLATION = 1227;
inline constexpr SQLUINTEGER SQL_TXN_SS_SNAPSHOT = 32;
// Microsoft SQL Server's own column types.
inline constexpr SQLSMALLINT SQL_SS_XML = -152;
inline constexpr SQLSMALLINT SQL_SS_TIME2 = -154;
inline constexpr SQLSMALLINT SQL_SS_TIMESTAMPOFFSET = -155;

class Api {
 public:
  virtual ~Api() = default;

  // Handles and the environment.
  virtual SQLRETURN AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) = 0;
  virtual SQLRETURN FreeHandle(SQLSMALLINT type, SQLHANDLE handle) = 0;
  virtual SQLRETURN SetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) = 0;
  virtual SQLRETURN GetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                               SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT text_size,
                               SQLSMALLINT* text_length) = 0;

  // Connections.
  virtual SQLRETURN Connect(SQLHDBC dbc, SQLCHAR* source, SQLSMALLINT source_length, SQLCHAR* user,
                            SQLSMALLINT user_length, SQLCHAR* password, SQLSMALLINT password_length) = 0;
  virtual SQLRETURN DriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT in_length, SQLCHAR* out,
                                  SQLSMALLINT out_size, SQLSMALLINT* out_length, SQLUSMALLINT completion) = 0;
  virtual SQLRETURN Disconnect(SQLHDBC dbc) = 0;
  virtual SQLRETURN SetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) = 0;
  virtual SQLRETURN GetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                                   SQLINTEGER* length) = 0;
  virtual SQLRETURN GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                            SQLSMALLINT* length) = 0;
  virtual SQLRETURN EndTran(SQLSMALLINT handle_type, SQLHANDLE handle, SQLSMALLINT completion) = 0;

  // Statements.
  virtual SQLRETURN FreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) = 0;
  virtual SQLRETURN SetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) = 0;
  virtual SQLRETURN GetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                                SQLINTEGER* length) = 0;
  virtual SQLRETURN Prepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) = 0;
  virtual SQLRETURN Execute(SQLHSTMT stmt) = 0;
  virtual SQLRETURN ExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) = 0;
  virtual SQLRETURN DescribeParam(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT* type, SQLULEN* size,
                                  SQLSMALLINT* digits, SQLSMALLINT* nullable) = 0;
  virtual SQLRETURN BindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT direction, SQLSMALLINT c_type,
                                  SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                                  SQLLEN value_size, SQLLEN* indicator) = 0;
  virtual SQLRETURN ParamData(SQLHSTMT stmt, SQLPOINTER* value) = 0;
  virtual SQLRETURN PutData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length) = 0;
  virtual SQLRETURN BindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value,
                            SQLLEN value_size, SQLLEN* indicator) = 0;
  virtual SQLRETURN Fetch(SQLHSTMT stmt) = 0;
  virtual SQLRETURN GetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value,
                            SQLLEN value_size, SQLLEN* indicator) = 0;
  virtual SQLRETURN NumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) = 0;
  virtual SQLRETURN ColAttribute(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                 SQLSMALLINT text_size, SQLSMALLINT* text_length, SQLLEN* number) = 0;
  virtual SQLRETURN DescribeCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT name_size,
                                SQLSMALLINT* name_length, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                                SQLSMALLINT* nullable) = 0;
  virtual SQLRETURN RowCount(SQLHSTMT stmt, SQLLEN* count) = 0;
  virtual SQLRETURN MoreResults(SQLHSTMT stmt) = 0;
  virtual SQLRETURN Cancel(SQLHSTMT stmt) = 0;

  // Catalog functions; each name argument is a text and its length (SQL_NTS
  // for NUL-terminated), null for "any".
  virtual SQLRETURN Tables(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalog_length, SQLCHAR* schema,
                           SQLSMALLINT schema_length, SQLCHAR* table, SQLSMALLINT table_length, SQLCHAR* types,
                           SQLSMALLINT types_length) = 0;
  virtual SQLRETURN Columns(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalog_length, SQLCHAR* schema,
                            SQLSMALLINT schema_length, SQLCHAR* table, SQLSMALLINT table_length, SQLCHAR* column,
                            SQLSMALLINT column_length) = 0;
  virtual SQLRETURN PrimaryKeys(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalog_length, SQLCHAR* schema,
                                SQLSMALLINT schema_length, SQLCHAR* table, SQLSMALLINT table_length) = 0;
  virtual SQLRETURN ForeignKeys(SQLHSTMT stmt, SQLCHAR* pk_catalog, SQLSMALLINT pk_catalog_length,
                                SQLCHAR* pk_schema, SQLSMALLINT pk_schema_length, SQLCHAR* pk_table,
                                SQLSMALLINT pk_table_length, SQLCHAR* fk_catalog, SQLSMALLINT fk_catalog_length,
                                SQLCHAR* fk_schema, SQLSMALLINT fk_schema_length, SQLCHAR* fk_table,
                                SQLSMALLINT fk_table_length) = 0;
  virtual SQLRETURN Statistics(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalog_length, SQLCHAR* schema,
                               SQLSMALLINT schema_length, SQLCHAR* table, SQLSMALLINT table_length,
                               SQLUSMALLINT unique, SQLUSMALLINT reserved) = 0;
};

// The unixODBC driver manager; one object for the process.
Api& UnixOdbc();

}  // namespace odbc
