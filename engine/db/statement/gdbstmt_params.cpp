// GDBStmt: parameters, bound to buffers or supplied at execution.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/dialect/sql_dialect.h"
#include "engine/db/dialect/utf8_text.h"
#include "engine/db/statement/db_wait_timer.h"
#include "engine/db/statement/gdbstmt_call.h"
#include "engine/db/statement/param_line.h"
#include "platform/odbc/odbc_api.h"

namespace {

// Longer values go to the driver in steps of this size: 600000 bytes are sent as 262144, 262144
// and 75712.
constexpr SQLLEN kPutDataPiece = 262144;

}  // namespace

// Returns the given description, or fills the caller's `described` from the driver and returns its
// address, so the result lives no longer than that variable. SQLDescribeParam needs a prepared
// statement: before ExecDirect the description must be given.
const DBColumnDescription* GDBStmt::Describe(int number, const DBColumnDescription* given,
                                             DBColumnDescription& described) {
  if (given != nullptr) return given;
  const SQLRETURN rc = Run([&] {
    return api_.DescribeParam(stmt_, static_cast<SQLUSMALLINT>(number), &described.sql_type, &described.size,
                              &described.digits, &described.nullable);
  });
  Check("SQLDescribeParam", rc);
  return &described;
}

// The driver keeps the buffer's address and reads it at execution, so the buffer must stay alive
// and in place until then. With no length or indicator bound, character data must end in a null
// character and the parameter cannot be NULL.
void GDBStmt::BindParameter(int number, SQLSMALLINT c_type, void* buffer, const DBColumnDescription* description) {
  DBColumnDescription described;
  description = Describe(number, description, described);
  const SQLRETURN rc = Run([&] {
    return api_.BindParameter(stmt_, static_cast<SQLUSMALLINT>(number), SQL_PARAM_INPUT, c_type,
                              description->sql_type, description->size, description->digits, buffer, 0, nullptr);
  });
  Check("SQLBindParameter", rc);
  parameters_bound_ = true;
  // Binding a number again replaces its earlier text entry. A leftover one would make
  // SendTextParameters bind the old buffer again.
  std::erase_if(text_parameters_, [&](const TextParameter& bound) { return bound.number == number; });
  if (dialect_->utf8_text && c_type == SQL_C_CHAR) {
    // The driver reads the text at execution; it is converted then (SendTextParameters).
    text_parameters_.push_back({number, description->sql_type, description->size, description->digits,
                                static_cast<const char*>(buffer), std::string(), false});
  }
}

// Looks at each text just before execution, as the caller may have changed its buffer since the
// last run. Plain ASCII stays bound to the caller's buffer; other text is converted and bound to
// the copy. When a later run has ASCII again, bound_to_utf8 shows that the parameter must be
// pointed back to the caller's buffer.
void GDBStmt::SendTextParameters() {
  for (TextParameter& parameter : text_parameters_) {
    const std::string_view text(parameter.caller_text);
    const bool needs_utf8 = !IsAsciiText(text);
    if (needs_utf8) parameter.utf8 = EngineTextToUtf8(text);
    if (!needs_utf8 && !parameter.bound_to_utf8) continue;
    void* buffer = needs_utf8 ? parameter.utf8.data() : const_cast<char*>(parameter.caller_text);
    const SQLRETURN rc = Run([&] {
      return api_.BindParameter(stmt_, static_cast<SQLUSMALLINT>(parameter.number), SQL_PARAM_INPUT, SQL_C_CHAR,
                                parameter.sql_type, parameter.size, parameter.digits, buffer, 0, nullptr);
    });
    Check("SQLBindParameter", rc);
    parameter.bound_to_utf8 = needs_utf8;
  }
}

// Announces a value that comes later through ParamData and PutData. Where the driver must know the
// length beforehand, the value is noted in gathered_ and bound only when complete. Otherwise the
// driver is told to ask for it.
void GDBStmt::BindParameterAtExec(int number, SQLSMALLINT c_type, const DBColumnDescription* description) {
  DBColumnDescription described;
  description = Describe(number, description, described);
  at_exec_names_.push_back(description->name);
  parameters_bound_ = true;
  data_at_exec_pending_ = true;
  if (dialect_->needs_long_data_length) {
    std::erase_if(gathered_, [&](const GatheredValue& value) { return value.number == number; });
    gathered_.push_back({number, c_type, *description, std::string(), SQL_NULL_DATA});
    return;
  }
  // The driver reads this indicator at execution through its address, so at_exec_indicators_ must
  // not move its elements when another one is added.
  SQLLEN& indicator = at_exec_indicators_.emplace_back(SQL_DATA_AT_EXEC);
  const SQLRETURN rc = Run([&] {
    return api_.BindParameter(stmt_, static_cast<SQLUSMALLINT>(number), SQL_PARAM_INPUT, c_type,
                              description->sql_type, description->size, description->digits,
                              reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(number)), 0, &indicator);
  });
  Check("SQLBindParam", rc);
}

// Answers as a driver would for such parameters, so the caller runs the same ParamData and PutData
// loop in both cases.
SQLRETURN GDBStmt::StartGathering() {
  gathering_ = true;
  values_gathered_ = 0;
  return SQL_NEED_DATA;
}

// Binds only now, because appending to the bytes could have moved them. Each indicator holds the
// length, SQL_NTS or SQL_NULL_DATA. gathering_ is cleared first, so a later ParamData goes to the
// driver.
SQLRETURN GDBStmt::RunWithGatheredValues() {
  gathering_ = false;
  for (GatheredValue& value : gathered_) {
    const SQLRETURN rc = Run([&] {
      return api_.BindParameter(stmt_, static_cast<SQLUSMALLINT>(value.number), SQL_PARAM_INPUT, value.c_type,
                                value.description.sql_type, value.description.size, value.description.digits,
                                value.bytes.data(), static_cast<SQLLEN>(value.bytes.size()), &value.indicator);
    });
    Check("SQLBindParam", rc);
  }
  const SQLRETURN rc = Run([&] { return api_.Execute(stmt_); });
  Check("SQLExecute", rc);
  return rc;
}

// A value may come in pieces: each PutData adds to the parameter the last
// ParamData asked for.
void GDBStmt::GatherValue(const void* data, SQLLEN length) {
  // Before the first ParamData no parameter has been asked for, so there is nowhere to put the
  // data.
  if (values_gathered_ == 0) return;
  GatheredValue& value = gathered_[values_gathered_ - 1];
  if (length == SQL_NULL_DATA) {
    value.bytes.clear();
    value.indicator = SQL_NULL_DATA;
  } else if (length == SQL_NTS) {
    const char* text = static_cast<const char*>(data);
    value.bytes += dialect_->utf8_text ? EngineTextToUtf8(text) : std::string(text);
    value.indicator = SQL_NTS;
  } else {
    // Pieces of given length are added as raw bytes, without conversion, and the indicator becomes
    // the sum: 3 and then 4 bytes give 7.
    value.bytes.append(static_cast<const char*>(data), static_cast<size_t>(length));
    value.indicator = static_cast<SQLLEN>(value.bytes.size());
  }
}

// Asks for the gathered values one by one, then executes. With two values the first two calls
// return SQL_NEED_DATA and the third runs the statement. Clearing the bytes lets a prepared
// statement run again, and the zero indicator makes a value without any PutData an empty one, not
// NULL.
SQLRETURN GDBStmt::NextGatheredValue() {
  if (values_gathered_ >= gathered_.size()) return RunWithGatheredValues();
  GatheredValue& value = gathered_[values_gathered_++];
  value.bytes.clear();
  value.indicator = 0;
  return SQL_NEED_DATA;
}

SQLRETURN GDBStmt::ParamData() {
  SQLPOINTER token = nullptr;
  const SQLRETURN rc = gathering_ ? NextGatheredValue() : Run([&] { return api_.ParamData(stmt_, &token); });
  // The counter is the 1-based number of the parameter now asked for, which PutData uses. The call
  // that finishes the statement raises it once more.
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NEED_DATA) ++parameter_counter_;
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) sql_ += "\n-- last param, executing statement";
  Check("SQLParamData", rc, true);
  return rc;
}

// Adds a line for the value to sql_, so that logs and errors show it with the statement, then
// gathers the value or sends it. The name recorded at binding sets the secret flag for that line:
// after the second ParamData the counter is 2 and name 1 is looked up.
void GDBStmt::PutData(const void* data, SQLLEN length) {
  const size_t index = static_cast<size_t>(parameter_counter_ - 1);
  const bool secret = index < at_exec_names_.size() && IsSecretColumnName(at_exec_names_[index]);
  sql_ += ParamLine(parameter_counter_, data, length, secret);
  if (gathering_) {
    GatherValue(data, length);
    return;
  }
  const int64_t start = timer_.NowNanos();
  // Polls by itself instead of through Run, so that the thread's wait time is added once for the
  // whole value and not for each piece.
  auto put = [&](const void* piece, SQLLEN piece_length) {
    SQLRETURN rc;
    while ((rc = api_.PutData(stmt_, const_cast<void*>(piece), piece_length)) == SQL_STILL_EXECUTING) {
      timer_.Sleep(0);
    }
    Check("SQLPutData", rc);
  };
  // These two lengths are markers, not sizes, so the value goes in a single call and must not
  // reach the piece arithmetic below.
  if (length == SQL_NULL_DATA || length == SQL_NTS) {
    const char* text = static_cast<const char*>(data);
    if (length == SQL_NTS && dialect_->utf8_text && !IsAsciiText(text)) {
      const std::string utf8 = EngineTextToUtf8(text);
      put(utf8.c_str(), SQL_NTS);
    } else {
      put(data, length);
    }
  } else {
    const char* bytes = static_cast<const char*>(data);
    // At least one piece: an empty value is still a value.
    SQLLEN sent = 0;
    do {
      const SQLLEN piece = std::min(kPutDataPiece, length - sent);
      put(bytes + sent, piece);
      sent += piece;
    } while (sent < length);
  }
  thread_.AddDBWaitTime(static_cast<double>(timer_.NowNanos() - start) / 1e6);
}
