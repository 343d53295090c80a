// GDBStmt: result sets, columns and their data.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/dialect/sql_dialect.h"
#include "engine/db/dialect/utf8_text.h"
#include "engine/db/statement/gdbstmt_call.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "platform/odbc/odbc_api.h"

namespace {

// Covers names of up to 126 bytes in one call. DescribeCol enlarges the buffer for others and
// stops once it has reached kLongestName.
constexpr SQLSMALLINT kFirstNameBufferSize = 128;
constexpr size_t kLongestName = 16384;

SQLCHAR* Chars(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

}  // namespace

GStr GDBStmt::ToEngineText(std::string_view text) const {
  return dialect_->utf8_text ? Utf8ToEngineText(text) : GStr(text);
}

// The driver writes to buffer and indicator at each Fetch, so both must outlive the binding. Only
// text columns with an indicator and some room are noted for conversion, since ConvertTextColumns
// needs the indicator to know how much was written.
void GDBStmt::BindCol(int column, SQLSMALLINT c_type, void* buffer, SQLLEN length, SQLLEN* indicator) {
  const SQLRETURN rc =
      Run([&] { return api_.BindCol(stmt_, static_cast<SQLUSMALLINT>(column), c_type, buffer, length, indicator); });
  Check("SQLBindCol", rc);
  columns_bound_ = true;
  if (dialect_->utf8_text && c_type == SQL_C_CHAR && indicator != nullptr && length > 0) {
    text_columns_.push_back({static_cast<char*>(buffer), length, indicator});
  }
}

// Returns 1 for a row and 0 at the end. The held-back part of a character belongs to the previous
// row and is dropped, or GetData would put it before this row's text.
int GDBStmt::Fetch() {
  const SQLRETURN rc = Run([&] { return api_.Fetch(stmt_); });
  utf8_tail_length_ = 0;
  if (rc == SQL_NO_DATA) return 0;
  Check("SQLFetch", rc);
  if (!text_columns_.empty()) ConvertTextColumns();
  return 1;
}

// Turns the bound texts of the fetched row into the engine's encoding, inside the caller's own
// buffers.
void GDBStmt::ConvertTextColumns() {
  for (const TextColumn& column : text_columns_) {
    const SQLLEN indicator = *column.indicator;
    if (indicator <= 0 && indicator != SQL_NO_TOTAL) continue;  // NULL or empty
    // The terminating null needs a place, so an indicator equal to the buffer length already means
    // a cut: with 10 bytes of room and an indicator of 10, only 9 bytes were written.
    const bool cut = indicator == SQL_NO_TOTAL || indicator >= column.length;
    const size_t bytes = cut ? static_cast<size_t>(column.length - 1) : static_cast<size_t>(indicator);
    // The end of a cut value may hold part of a character: it is left out.
    char ignored_tail[4];
    const size_t converted = Utf8ToEngineTextInPlace(column.buffer, bytes, cut, ignored_tail, nullptr);
    column.buffer[converted] = '\0';
    // After a cut the indicator keeps the driver's value, so the caller can still see that the
    // text was longer than the buffer.
    if (!cut) *column.indicator = static_cast<SQLLEN>(converted);
  }
}

// The shared step under GetData and the ReadData readers. It returns the number of value bytes now
// in the buffer, 0 when no data is left and -1 for NULL. More may follow when *result is
// SQL_SUCCESS_WITH_INFO.
SQLLEN GDBStmt::ReadPiece(int column, SQLSMALLINT c_type, void* buffer, SQLLEN length, SQLRETURN* result) {
  SQLLEN indicator = 0;
  const SQLRETURN rc = Run([&] {
    return api_.GetData(stmt_, static_cast<SQLUSMALLINT>(column), c_type, buffer, length, &indicator);
  });
  if (result) *result = rc;
  if (rc == SQL_NO_DATA) return 0;
  Check("SQLGetData", rc);
  if (indicator == SQL_NULL_DATA) return -1;
  // The indicator tells what was left before this call, not what was copied. For 5000 bytes and a
  // buffer of 2048 the result is 2047 for text, as the null takes one byte, and 2048 for binary
  // data.
  if (indicator >= length || (indicator == SQL_NO_TOTAL && rc == SQL_SUCCESS_WITH_INFO)) {
    return c_type == SQL_C_CHAR ? length - 1 : length;
  }
  return indicator;
}

// Reads the next piece of a column, converted to the engine's encoding where the database speaks
// UTF-8. Calls for one column must follow each other: utf8_tail_ holds the cut character of a
// single column, and turning to another column discards it. NULL gives -1, and 0 means the end.
SQLLEN GDBStmt::GetData(int column, SQLSMALLINT c_type, void* buffer, SQLLEN length) {
  // Text that SQLite gives as UTF-8 comes in pieces; a character the buffer
  // cut in two is held back and put before the next piece.
  constexpr SQLLEN kRoomForTail = 8;
  // A buffer this small could have no useful room after the held bytes, so it is converted piece
  // by piece without a tail.
  if (!dialect_->utf8_text || c_type != SQL_C_CHAR || length < kRoomForTail) {
    const SQLLEN bytes = ReadPiece(column, c_type, buffer, length);
    if (dialect_->utf8_text && c_type == SQL_C_CHAR && bytes > 0) {
      const size_t converted =
          Utf8ToEngineTextInPlace(static_cast<char*>(buffer), static_cast<size_t>(bytes), false, nullptr, nullptr);
      static_cast<char*>(buffer)[converted] = '\0';
      return static_cast<SQLLEN>(converted);
    }
    return bytes;
  }
  char* text = static_cast<char*>(buffer);
  const size_t held = utf8_tail_column_ == column ? utf8_tail_length_ : 0;
  std::memcpy(text, utf8_tail_, held);
  utf8_tail_length_ = 0;
  utf8_tail_column_ = column;
  // The held bytes take part of the caller's buffer: with a length of 100 and 2 bytes held, the
  // driver gets 98 and writes at most 97 plus the null.
  const SQLLEN room = length - static_cast<SQLLEN>(held);
  SQLRETURN rc = SQL_SUCCESS;
  const SQLLEN bytes = ReadPiece(column, SQL_C_CHAR, text + held, room, &rc);
  if (bytes < 0) return bytes;
  // Only a full piece with more to come may end inside a character. At the true end nothing is
  // held back, as no later piece would complete it.
  const bool cut = bytes == room - 1 && rc == SQL_SUCCESS_WITH_INFO;
  const size_t converted = Utf8ToEngineTextInPlace(text, held + static_cast<size_t>(bytes), cut, utf8_tail_,
                                                   &utf8_tail_length_);
  text[converted] = '\0';
  return static_cast<SQLLEN>(converted);
}

// Asks with no room at all, so the driver reports the length without handing over data. The result
// is in the database's bytes, before any conversion, and may also be SQL_NULL_DATA or
// SQL_NO_TOTAL.
SQLLEN GDBStmt::GetDataLength(int column) {
  SQLLEN indicator = 0;
  char none[1];
  const SQLRETURN rc = Run([&] {
    return api_.GetData(stmt_, static_cast<SQLUSMALLINT>(column), SQL_C_BINARY, none, 0, &indicator);
  });
  Check("SQLGetData", rc);
  return indicator;
}

int GDBStmt::NumResultCols() {
  SQLSMALLINT count = 0;
  const SQLRETURN rc = Run([&] { return api_.NumResultCols(stmt_, &count); });
  Check("SQLNumResultCols", rc);
  return count;
}

// Adds the rows to the statement and to the connection, whose row total decides in
// RetryDeadlockVictim whether mode 2 may retry. Each call adds again, so it should be made once
// for each result.
SQLLEN GDBStmt::RowCount() {
  TraceScope scope("GDBStmt::RowCount");
  SQLLEN count = 0;
  const SQLRETURN rc = Run([&] { return api_.RowCount(stmt_, &count); });
  Check("SQLRowCount", rc);
  rows_ += static_cast<int32_t>(count);
  if (count > 0) conn_.AddWork(0, static_cast<int32_t>(count));
  return count;
}

// Moves to the next result: 1 if there is one, 0 at the end. The held tail belongs to the result
// just left.
int GDBStmt::MoreResults() {
  TraceScope scope("GDBStmt::MoreResults");
  const SQLRETURN rc = Run([&] { return api_.MoreResults(stmt_); });
  utf8_tail_length_ = 0;
  if (rc == SQL_NO_DATA) return 0;
  Check("SQLMoreResults", rc);
  return 1;
}

GStr GDBStmt::ColAttribute(int column, int attribute) {
  SQLSMALLINT length = 0;
  SQLLEN number = 0;
  auto read = [&] {
    return Run([&] {
      return api_.ColAttribute(stmt_, static_cast<SQLUSMALLINT>(column), static_cast<SQLUSMALLINT>(attribute),
                               attribute_buffer_.data(), static_cast<SQLSMALLINT>(attribute_buffer_.size()), &length,
                               &number);
    });
  };
  SQLRETURN rc = read();
  Check("SQLColAttributes", rc);
  // The reported length leaves out the terminating null, so a length equal to the buffer size was
  // cut as well. With a size of 256 and a length of 300 the buffer becomes 301 and the call is
  // repeated. It stays that large for later calls.
  if (length >= static_cast<SQLSMALLINT>(attribute_buffer_.size())) {
    attribute_buffer_.resize(static_cast<size_t>(length) + 1);
    rc = read();
    Check("SQLColAttributes", rc);
  }
  return ToEngineText(std::string_view(attribute_buffer_.data()));
}

DBColumnDescription GDBStmt::DescribeCol(int column) {
  DBColumnDescription description;
  std::vector<char> name(kFirstNameBufferSize);
  SQLSMALLINT name_length = 0;
  auto describe = [&] {
    return Run([&] {
      return api_.DescribeCol(stmt_, static_cast<SQLUSMALLINT>(column), reinterpret_cast<SQLCHAR*>(name.data()),
                              static_cast<SQLSMALLINT>(name.size()), &name_length, &description.sql_type,
                              &description.size, &description.digits, &description.nullable);
    });
  };
  Check("SQLDescribeCol", describe());
  // A name that fills the buffer may have been cut: some drivers (SQLite)
  // report the length they copied, not the name's.
  while (name_length >= static_cast<SQLSMALLINT>(name.size()) - 1 && name.size() < kLongestName) {
    name.resize(std::max(name.size() * 2, static_cast<size_t>(name_length) + 1));
    Check("SQLDescribeCol", describe());
  }
  description.name = ToEngineText(std::string_view(name.data()));
  description.sql_type = VersionTwoType(description.sql_type);
  return description;
}

// `types` goes to the driver unconverted, as a list in ODBC's form. An empty schema is passed as
// null, which does not restrict the search, and the table name is left open as well.
void GDBStmt::Tables(const char* types) {
  GiveKeptBack();
  const GStr& schema = conn_.GetContext()->GetSchema();
  const std::string schema_text = dialect_->utf8_text ? EngineTextToUtf8(schema.view()) : schema.str();
  SQLCHAR* schema_argument = schema.IsEmpty() ? nullptr : Chars(schema_text.c_str());
  const SQLRETURN rc = Run([&] {
    return api_.Tables(stmt_, nullptr, 0, schema_argument, schema_argument ? SQL_NTS : 0, nullptr, 0, Chars(types),
                       SQL_NTS);
  });
  conn_.AddWork(1, 0);
  Check("SQLTables", rc);
}
