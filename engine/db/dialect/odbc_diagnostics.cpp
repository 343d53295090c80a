/*
 * Picks one handle, statement before connection before environment, and collects its diagnostic
 * records until ODBC gives no more. With no handle at all the list is empty.
 */
#include "engine/db/dialect/odbc_diagnostics.h"

#include "platform/odbc/odbc_api.h"

std::vector<DiagRecord> ReadDiagnostics(odbc::Api& api, SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
  SQLSMALLINT type = SQL_HANDLE_ENV;
  SQLHANDLE handle = env;
  if (stmt != SQL_NULL_HSTMT) {
    type = SQL_HANDLE_STMT;
    handle = stmt;
  } else if (dbc != SQL_NULL_HDBC) {
    type = SQL_HANDLE_DBC;
    handle = dbc;
  }
  std::vector<DiagRecord> records;
  if (handle == SQL_NULL_HANDLE) return records;
  // ODBC numbers records from 1; the test also ends the loop should the 16-bit counter wrap to
  // negative.
  for (SQLSMALLINT number = 1; number > 0; ++number) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[kDiagTextSize] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = api.GetDiagRec(type, handle, number, state, &native, text, kDiagTextSize, &length);
    // A cut text returns SQL_SUCCESS_WITH_INFO, which counts as success here.
    if (!SQL_SUCCEEDED(rc)) break;
    records.push_back({GStr(reinterpret_cast<const char*>(state)), static_cast<int32_t>(native),
                       GStr(reinterpret_cast<const char*>(text))});
  }
  return records;
}
