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

// A text piece gives up one byte to the terminating null: 2047 bytes of text here, and 16383 for
// kLongPiece. Binary pieces use the full size.
constexpr SQLLEN kCharPiece = 2048;
constexpr SQLLEN kLongPiece = 16384;

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

size_t WithoutTrailingWhiteSpace(const char* text, size_t length) {
  while (length > 0 && IsWhiteSpace(text[length - 1])) --length;
  return length;
}

}  // namespace

// Chooses the C type and the reader by the column's type, after VersionTwoType has mapped it so
// that one set of date codes is enough. NULL gives an empty ZenItem in most cases. A type without
// a case is an error and is not read as text.
refptr<ZenItem> GDBStmt::ReadData(int column, int sql_type, int digits) {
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
      // ReadPiece gives -1 for NULL and 0 when there is no data, so both become an empty item.
      if (ReadPiece(column, SQL_C_DOUBLE, &value, sizeof value) <= 0) return new ZenItem();
      const bool exact = type == SQL_NUMERIC || type == SQL_DECIMAL;
      const bool approximate = type == SQL_FLOAT || type == SQL_REAL || type == SQL_DOUBLE;
      // The second argument is the number of decimals: a DECIMAL with two digits passes 2, the
      // floating types pass -1 and the integer types 0.
      return new ZenItem(value, exact ? digits : approximate ? -1 : 0);
    }
    case SQL_BIT: {
      SQLINTEGER value = 0;
      if (ReadPiece(column, SQL_C_LONG, &value, sizeof value) <= 0) return new ZenItem();
      return new ZenItem(static_cast<double>(value), 0);
    }
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case odbc::SQL_SS_TIME2: {
      refptr<ZenItem> item = new ZenItem();
      GTimestampRecord record{};
      // The driver writes straight into the record as an ODBC timestamp, so a change to
      // GTimestampRecord must keep that layout. The assertion compares only the sizes.
      static_assert(sizeof record == sizeof(SQL_TIMESTAMP_STRUCT), "the ODBC timestamp layout");
      if (ReadPiece(column, SQL_C_TIMESTAMP, &record, sizeof record) > 0) {
        // The original column type goes along because dates, times and timestamps are all read
        // into the same record.
        item->SetSQLDateTime(record, type, digits);
      } else {
        item->SetDateTimeString("");
      }
      return item;
    }
    case odbc::SQL_SS_TIMESTAMPOFFSET:
    case SQL_GUID: {
      char piece[kCharPiece];
      // These types are read as text in one piece, which their short written form fits easily.
      if (ReadPiece(column, SQL_C_CHAR, piece, kCharPiece) <= 0 || piece[0] == '\0') return new ZenItem();
      const GStr text = ToEngineText(std::string_view(piece));
      return new ZenItem(text.c_str(), text.GetLength());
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

// Reads a character column whole and drops the white space at its end. A text of 5000 bytes
// arrives as 2047, 2047 and 906. Trimming and conversion wait until the pieces are joined, so
// blanks at a cut inside the text survive and a character split between two pieces is whole again.
// A value of blanks becomes an empty text, while NULL gives an empty item.
refptr<ZenItem> GDBStmt::ReadCharacters(int column) {
  char piece[kCharPiece];
  SQLRETURN rc = SQL_SUCCESS;
  SQLLEN bytes = ReadPiece(column, SQL_C_CHAR, piece, kCharPiece, &rc);
  if (bytes < 0) return new ZenItem();
  std::string longer;
  // A value the driver says is complete needs no further call.
  while (rc == SQL_SUCCESS_WITH_INFO && bytes > 0) {
    longer.append(piece, static_cast<size_t>(bytes));
    bytes = ReadPiece(column, SQL_C_CHAR, piece, kCharPiece, &rc);
  }
  // The last piece is added here, because the loop ends as soon as the driver reports it complete.
  // A value that fitted at once leaves `longer` empty and is used directly from the buffer.
  if (!longer.empty() && bytes > 0) longer.append(piece, static_cast<size_t>(bytes));
  const char* text = longer.empty() ? piece : longer.data();
  const size_t length = WithoutTrailingWhiteSpace(text, longer.empty() ? static_cast<size_t>(bytes) : longer.size());
  if (dialect_->utf8_text && !IsAsciiText(std::string_view(text, length))) {
    const GStr converted = Utf8ToEngineText(std::string_view(text, length));
    return new ZenItem(converted.c_str(), converted.GetLength());
  }
  return new ZenItem(text, static_cast<int>(length));
}

// Reads long text or binary data without trimming it. A value that fits the first piece needs no
// GDataBuffer. A text of 40000 bytes arrives as 16383, 16383 and 7234. Longer values pass to the
// item as the buffer, except UTF-8 text, which is copied into one string because it has to be
// converted as a whole.
refptr<ZenItem> GDBStmt::ReadLong(int column, SQLSMALLINT c_type) {
  const bool text = c_type == SQL_C_CHAR;
  // The first piece tells whether there is a value at all, and holds the
  // whole of most values: only a longer one is read on in pieces.
  char first[kLongPiece];
  SQLRETURN rc = SQL_SUCCESS;
  const SQLLEN length = ReadPiece(column, c_type, first, kLongPiece, &rc);
  if (length < 0) return new ZenItem();
  std::string_view bytes(first, static_cast<size_t>(length));
  std::string longer;
  if (rc == SQL_SUCCESS_WITH_INFO && length > 0) {
    GDataBuffer buffer(0, kLongPiece);
    buffer.Write(first, static_cast<int>(length));
    while (rc == SQL_SUCCESS_WITH_INFO) {
      int space = kLongPiece;
      char* target = buffer.GetWriteSpace(space);
      const SQLLEN piece = ReadPiece(column, c_type, target, kLongPiece, &rc);
      if (piece <= 0) break;
      // Only the bytes of the value are committed. For text the driver also wrote a terminating
      // null after them, which must not end up between two pieces.
      buffer.CommitWrite(static_cast<int>(piece));
    }
    if (!text || !dialect_->utf8_text) {
      refptr<ZenItem> item = new ZenItem();
      if (text) {
        item->SetStringFromBuffer(buffer);
      } else {
        item->SetBinaryFromBuffer(buffer);
      }
      return item;
    }
    longer.resize(static_cast<size_t>(buffer.GetLength()));
    buffer.CopyOut(0, longer.data(), buffer.GetLength());
    // `bytes` now points into `longer`, which is declared outside this block so that the view
    // stays valid for the conversion below.
    bytes = longer;
  }
  if (!text) return new ZenItem(static_cast<const void*>(bytes.data()), static_cast<int>(bytes.size()));
  if (dialect_->utf8_text && !IsAsciiText(bytes)) {
    const GStr converted = Utf8ToEngineText(bytes);
    return new ZenItem(converted.c_str(), converted.GetLength());
  }
  return new ZenItem(bytes.data(), static_cast<int>(bytes.size()));
}
