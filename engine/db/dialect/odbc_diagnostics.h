// The diagnostic records ODBC keeps after a call, read in order.
//
// Records come from the most specific handle given: the statement's when
// there is one, else the connection's, else the environment's. Each text is
// read into a buffer of kDiagTextSize bytes and cut there. A record whose text
// was cut is still a record: its SQLSTATE and native code are kept (a long
// PostgreSQL message must not hide its 40001 or 08xxx). Reading never throws
// on account of ODBC; the first answer that is not a record ends the list.
#pragma once

#include <sql.h>

#include <cstdint>
#include <vector>

#include "engine/foundation/text/gstr.h"

namespace odbc {
class Api;
}

inline constexpr int kDiagTextSize = 511;

struct DiagRecord {
  GStr state;      // the five-character SQLSTATE
  int32_t native;  // the driver's own code
  GStr text;       // the message, with its "[vendor][driver]" prefixes
};

std::vector<DiagRecord> ReadDiagnostics(odbc::Api& api, SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt);
