// GDBStmt::ReadData: a result column as a value of the language, by its SQL type.
#include <string>
#include <vector>

#include "engine/db/dialect/sql_dialect.h"
#include "engine/db/dialect/utf8_text.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_item.h"
#include "platform/odbc/odbc_api.h"

namespace {

constexpr SQLLEN kCharPiece = 2048;
constexpr SQLLEN kLongPiece = 16384;
// Long values of this size or more, or of a size the driver cannot tell,
// are read in pieces.
constexpr SQLLEN kLongInOneCallBelow = 32767;

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

size_t WithoutTrailingWhiteSpace(const char* text, size_t length) {
  while (length > 0 && IsWhiteSpace(text[length - 1])) --length;
  return length;
}

}  // namespace

refptr<ZenItem> GDBStmt::ReadData(int column, int sql_type, int digits) {
  refptr<ZenItem> item = new ZenItem();
  const SQLSMALLINT type = VersionTwoType(static_cast<SQLSMALLINT>(sql_type));
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
      return ReadCharacters(column);
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: {
      double value = 0;
      if (ReadPiece(column, SQL_C_DOUBLE, &value, sizeof value) <= 0) return item;
      const bool exact = type == SQL_NUMERIC || type == SQL_DECIMAL;
      const bool approximate = type == SQL_FLOAT || type == SQL_REAL || type == SQL_DOUBLE;
      item->SetNumber(value, exact ? digits : approximate ? -1 : 0);
      return item;
    }
    case SQL_BIT: {
      SQLINTEGER value = 0;
      if (ReadPiece(column, SQL_C_LONG, &value, sizeof value) > 0) item->SetNumber(value, 0);
      return item;
    }
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case odbc::SQL_SS_TIME2: {
      GTimestampRecord record{};
      static_assert(sizeof record == sizeof(SQL_TIMESTAMP_STRUCT), "the ODBC timestamp layout");
      if (ReadPiece(column, SQL_C_TIMESTAMP, &record, sizeof record) > 0) {
        item->SetSQLDateTime(record, type, digits);
      } else {
        item->SetDateTimeString("");
      }
      return item;
    }
    case odbc::SQL_SS_TIMESTAMPOFFSET:
    case SQL_GUID: {
      char piece[kCharPiece];
      if (ReadPiece(column, SQL_C_CHAR, piece, kCharPiece) > 0 && piece[0] != '\0') {
        const GStr text = ToEngineText(std::string_view(piece));
        item->SetString(text.c_str(), text.GetLength());
      }
      return item;
    }
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
    case odbc::SQL_SS_XML:
      return ReadLong(column, SQL_C_CHAR);
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return ReadLong(column, SQL_C_BINARY);
    default: {
      refptr<GErrMsg> error = new GErrMsg('D', 22, nullptr, "GDBStmt::ReadData");
      error->SetAttrNumber("type", sql_type);
      throw new GFatalExc(error);
    }
  }
}

refptr<ZenItem> GDBStmt::ReadCharacters(int column) {
  refptr<ZenItem> item = new ZenItem();
  char piece[kCharPiece];
  SQLRETURN rc = SQL_SUCCESS;
  SQLLEN bytes = ReadPiece(column, SQL_C_CHAR, piece, kCharPiece, &rc);
  if (bytes < 0) return item;
  std::string longer;
  // A value the driver says is complete needs no further call.
  while (rc == SQL_SUCCESS_WITH_INFO && bytes > 0) {
    longer.append(piece, static_cast<size_t>(bytes));
    bytes = ReadPiece(column, SQL_C_CHAR, piece, kCharPiece, &rc);
  }
  if (!longer.empty() && bytes > 0) longer.append(piece, static_cast<size_t>(bytes));
  const char* text = longer.empty() ? piece : longer.data();
  const size_t length = WithoutTrailingWhiteSpace(text, longer.empty() ? static_cast<size_t>(bytes) : longer.size());
  if (dialect_->utf8_text && !IsAsciiText(std::string_view(text, length))) {
    const GStr converted = Utf8ToEngineText(std::string_view(text, length));
    item->SetString(converted.c_str(), converted.GetLength());
  } else {
    item->SetString(text, static_cast<int>(length));
  }
  return item;
}

refptr<ZenItem> GDBStmt::ReadLong(int column, SQLSMALLINT c_type) {
  refptr<ZenItem> item = new ZenItem();
  const bool text = c_type == SQL_C_CHAR;
  const SQLLEN length = GetDataLength(column);
  if (length == SQL_NULL_DATA) return item;
  if (length == 0) {
    if (text) {
      item->SetString("", 0);
    } else {
      item->SetBinary("", 0);
    }
    return item;
  }
  std::string bytes;
  if (length == SQL_NO_TOTAL || length >= kLongInOneCallBelow) {
    GDataBuffer buffer(0, kLongPiece);
    SQLRETURN rc = SQL_SUCCESS_WITH_INFO;
    while (rc == SQL_SUCCESS_WITH_INFO) {
      int space = kLongPiece;
      char* target = buffer.GetWriteSpace(space);
      const SQLLEN piece = ReadPiece(column, c_type, target, kLongPiece, &rc);
      if (piece <= 0) break;
      buffer.CommitWrite(static_cast<int>(piece));
    }
    if (!text) {
      item->SetBinaryFromBuffer(buffer);
      return item;
    }
    if (!dialect_->utf8_text) {
      item->SetStringFromBuffer(buffer);
      return item;
    }
    bytes.resize(static_cast<size_t>(buffer.GetLength()));
    buffer.CopyOut(0, bytes.data(), buffer.GetLength());
  } else {
    bytes.resize(static_cast<size_t>(length) + 1);
    const SQLLEN read = ReadPiece(column, c_type, bytes.data(), static_cast<SQLLEN>(bytes.size()) - (text ? 0 : 1));
    bytes.resize(read > 0 ? static_cast<size_t>(read) : 0);
  }
  if (!text) {
    item->SetBinary(bytes.data(), static_cast<int>(bytes.size()));
  } else if (dialect_->utf8_text) {
    const GStr converted = Utf8ToEngineText(bytes);
    item->SetString(converted.c_str(), converted.GetLength());
  } else {
    item->SetString(bytes.data(), static_cast<int>(bytes.size()));
  }
  return item;
}
