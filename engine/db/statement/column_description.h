// The description of a column or parameter a statement binds or reads:
// its name, SQL type, size, decimal digits and nullability, as ODBC
// describes them (SQLDescribeCol, SQLDescribeParam, SQLColumns).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "engine/foundation/text/gstr.h"

struct DBColumnDescription {
  GStr name;
  SQLSMALLINT sql_type = SQL_UNKNOWN_TYPE;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
};

// The version-2 codes of the date and time types (9, 10, 11) for their ODBC 3
// codes (91, 92, 93); any other type unchanged.
SQLSMALLINT VersionTwoType(SQLSMALLINT sql_type);
