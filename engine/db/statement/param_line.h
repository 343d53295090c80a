// The line a value sent at execution adds to its statement's SQL text, so
// that error reports and the query log show what the statement was given:
//
//   "\n-- param 3 is NULL"
//   "\n-- param 3 is 31 chars: 'the first thirty characters...'(+1 char not shown)"
//   "\n-- param 3 is 300000 bytes of binary data"
//   "\n-- param 3 is (hidden)"             a value of a secret column
//
// The SQL text reaches error pages, traces and the query log, so the values
// of columns whose name holds "pass" or "pwd" (any case) are never shown.
#pragma once

#include <sql.h>

#include "engine/foundation/text/gstr.h"

bool IsSecretColumnName(const GStr& name);

// `length`: SQL_NULL_DATA, SQL_NTS for the NUL-terminated text `data`, else
// a count of binary bytes.
GStr ParamLine(int number, const void* data, SQLLEN length, bool secret);
