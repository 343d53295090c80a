// GDBEnv: the one ODBC environment of the engine, and the logging of ODBC
// calls that did not fully succeed.
//
// The environment is declared ODBC version 2, so drivers report the
// version-2 SQLSTATEs (S1000, S1008, ...) the engine tests for. Every ODBC
// call of the database layer goes through Api(): the unixODBC driver manager
// in production, a scripted driver in tests. All threads share one GDBEnv; it
// takes no lock of its own (the driver manager serialises what it must).
#pragma once

#include <sql.h>

#include "engine/foundation/text/gstr.h"
#include "platform/odbc/odbc_api.h"

class SecretMask;

class GDBEnv {
 public:
  // Allocates the environment; a failure is the failed assertion
  // "SQL_SUCCEEDED(rc)" (W001), after which no database can be used.
  explicit GDBEnv(odbc::Api& api = odbc::UnixOdbc());
  ~GDBEnv();
  GDBEnv(const GDBEnv&) = delete;
  GDBEnv& operator=(const GDBEnv&) = delete;

  odbc::Api& Api() const { return api_; }
  SQLHENV GetHandle() const { return handle_; }

  // Logs the outcome `rc` of the call `operation` with the diagnostics of the
  // most specific handle given (either may be null): nothing for
  // SQL_SUCCESS; SQL_SUCCESS_WITH_INFO to the current trace scope; anything
  // else to the error log. `secrets`, when given, are masked in the texts.
  // Never throws on account of ODBC.
  void LogError(const char* operation, SQLRETURN rc, SQLHDBC dbc, SQLHSTMT stmt,
                const SecretMask* secrets = nullptr) const;

 private:
  odbc::Api& api_;
  SQLHENV handle_ = SQL_NULL_HENV;
};
