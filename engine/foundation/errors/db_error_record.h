// DBErrorRecord: the database layer's record of one failed ODBC operation, as the
// exception family reads it. The database layer implements it; counted.
#pragma once

#include "common/refptr.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/text/gstr.h"

class DBErrorRecord : public RefBase_TS {
 public:
  virtual GStr GetOperation() = 0;     // the ODBC call that failed
  virtual GStr GetStatus() = 0;        // the SQL states
  // The driver's native error codes of the diagnostic records, in decimal,
  // joined by "," (records with code 0 left out); may be empty.
  virtual GStr GetNativeErrors() = 0;
  virtual GStr GetLastSql() = 0;       // may be empty
  virtual GStr GetContext() = 0;       // database context name; may be empty
  virtual GStr GetMessageText() = 0;   // the driver's text, with its "[vendor][driver]" prefixes
  // The coded error of the failure (D019, D024, D031, D032 or D035), made on
  // first use and kept.
  virtual refptr<GErrMsg> GetErrMsg() = 0;
  // Whether one of the SQL states is in the list ("23000,40001"; separated by
  // blanks, commas, semicolons or asterisks).
  virtual bool HasState(const char* states) = 0;
};
