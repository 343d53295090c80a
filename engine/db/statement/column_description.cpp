/*
 * One switch maps three type codes; its results map to themselves, so repeated calls change
 * nothing.
 */
#include "engine/db/statement/column_description.h"

SQLSMALLINT VersionTwoType(SQLSMALLINT sql_type) {
  switch (sql_type) {
    case SQL_TYPE_DATE: return SQL_DATE;
    case SQL_TYPE_TIME: return SQL_TIME;
    case SQL_TYPE_TIMESTAMP: return SQL_TIMESTAMP;
    default: return sql_type;
  }
}
