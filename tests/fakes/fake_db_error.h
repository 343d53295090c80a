// A database error record (DBErrorRecord) with fields set by the test.
#pragma once

#include "engine/foundation/errors/db_error_record.h"

class FakeDBError : public DBErrorRecord {
 public:
  // The coded error defaults to D019 "ODBC Error".
  explicit FakeDBError(GStr message, char letter = 'D', int number = 19)
      : message(message), error(new GErrMsg(letter, number)) {}

  GStr GetOperation() override { return operation; }
  GStr GetStatus() override { return status; }
  GStr GetNativeErrors() override { return native_errors; }
  GStr GetLastSql() override { return last_sql; }
  GStr GetContext() override { return context; }
  GStr GetMessageText() override { return message; }
  refptr<GErrMsg> GetErrMsg() override { return error; }
  bool HasState(const char* states) override { return GStr(states).Find(status) >= 0; }

  GStr operation = GStr("SQLExecute");
  GStr status = GStr("42S02");
  GStr native_errors = GStr("208");
  GStr last_sql;
  GStr context;
  GStr message;
  refptr<GErrMsg> error;
};
