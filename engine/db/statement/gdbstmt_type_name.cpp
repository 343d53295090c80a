// GDBStmt::TypeName: the display text of a column type.
#include "engine/db/statement/gdbstmt.h"
#include "platform/odbc/odbc_api.h"

// What size and digits mean depends on the type: size is a length for character and binary types
// and the precision for NUMERIC and DECIMAL, where digits is the scale. SQL_NUMERIC with 10 and 2
// gives "NUMERIC(10,2)".
GStr GDBStmt::TypeName(int sql_type, int size, int digits) {
  switch (sql_type) {
    case SQL_CHAR: return GStr::Format("CHAR(%d)", size);
    case SQL_NUMERIC: return GStr::Format("NUMERIC(%d,%d)", size, digits);
    case SQL_DECIMAL: return GStr::Format("DECIMAL(%d,%d)", size, digits);
    case SQL_INTEGER: return GStr("INTEGER");
    case SQL_SMALLINT: return GStr("SMALLINT");
    case SQL_FLOAT: return GStr("FLOAT");
    case SQL_REAL: return GStr("REAL");
    case SQL_DOUBLE: return GStr("DOUBLE");
    case SQL_DATE: return GStr("DATE");
    case SQL_TIME:
    // Digits counts fractional seconds here: 3 gives "TIME(3)", and 0 drops the parentheses.
    case odbc::SQL_SS_TIME2: return digits > 0 ? GStr::Format("TIME(%d)", digits) : GStr("TIME");
    // The fraction also picks the name: 7 digits give "DATETIME2(7)", none gives "DATETIME".
    case SQL_TIMESTAMP: return digits > 0 ? GStr::Format("DATETIME2(%d)", digits) : GStr("DATETIME");
    // Size 0 means that no limit is known. GDBTable::Load stores a negative catalog size as 0, so
    // such a column is shown as MAX too.
    case SQL_VARCHAR: return size == 0 ? GStr("VARCHAR(MAX)") : GStr::Format("VARCHAR(%d)", size);
    case SQL_LONGVARCHAR: return GStr("LONG VARCHAR");
    case SQL_BINARY: return GStr::Format("BINARY(%d)", size);
    case SQL_VARBINARY: return size == 0 ? GStr("VARBINARY(MAX)") : GStr::Format("VARBINARY(%d)", size);
    case SQL_LONGVARBINARY: return GStr("LONG VARBINARY");
    case SQL_BIGINT: return GStr("BIGINT");
    case SQL_TINYINT: return GStr("TINYINT");
    case SQL_BIT: return GStr("BIT");
    case SQL_WCHAR: return GStr::Format("WCHAR(%d)", size);
    case SQL_WVARCHAR: return size == 0 ? GStr("WVARCHAR(MAX)") : GStr::Format("WVARCHAR(%d)", size);
    case SQL_WLONGVARCHAR: return GStr("LONG WVARCHAR");
    case SQL_GUID: return GStr("UNIQUEIDENTIFIER");
    case odbc::SQL_SS_XML: return GStr("XML");
    case odbc::SQL_SS_TIMESTAMPOFFSET: return GStr("DATETIMEOFFSET");
    // A code without a case keeps its number in the text, so the display still has something to
    // show for it.
    default: return GStr::Format("(unknown type %d)", sql_type);
  }
}
