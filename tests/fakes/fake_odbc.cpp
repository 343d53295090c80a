/*
 * Stands in for an ODBC driver by answering calls from queues of scripted outcomes and keeping a
 * log of what was called. Most entry points take lock_, turn the arguments worth checking into a
 * short detail and hand over to Answer, which logs the call, pops the next outcome for that name
 * and leaves its diagnostics on the handle for GetDiagRec to read. Beyond handles, attributes and
 * configured answers no driver state is modelled: no SQL is run and no row data is delivered.
 * lock_ is not recursive, so the private helpers rely on their caller holding it.
 */
#include "tests/fakes/fake_odbc.h"

#include <algorithm>
#include <cstring>

namespace {

// A null pointer reads as an empty string, so optional ODBC arguments can be passed straight in.
// With an explicit length the text needs no NUL.
std::string Text(const SQLCHAR* text, SQLINTEGER length) {
  if (text == nullptr) return std::string();
  const char* chars = reinterpret_cast<const char*>(text);
  return length == SQL_NTS ? std::string(chars) : std::string(chars, static_cast<size_t>(length));
}

// Copies `text` into a buffer of `size` bytes the ODBC way: cut to fit with a
// NUL, the full length reported. True when it was cut.
bool CopyOut(const std::string& text, void* out, SQLLEN size, SQLSMALLINT* length) {
  // Set before the buffer is looked at, so a caller may pass a null buffer just to learn the
  // length.
  if (length) *length = static_cast<SQLSMALLINT>(text.size());
  if (out == nullptr || size <= 0) return !text.empty();
  // One byte is kept for the NUL: "ABCDEF" into 4 bytes gives "ABC", length 6 and true. Six bytes
  // still cut it; seven hold it whole.
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t n = std::min(room, text.size());
  std::memcpy(out, text.data(), n);
  static_cast<char*>(out)[n] = '\0';
  return n < text.size();
}

}  // namespace

void FakeOdbc::Script(const std::string& call, Outcome outcome) {
  std::lock_guard<std::mutex> hold(lock_);
  scripts_[call].push_back(std::move(outcome));
}

// Takes no lock itself, because the overload it calls does and a second lock on the same thread
// would deadlock.
void FakeOdbc::ScriptStillExecuting(const std::string& call, int count) {
  ScriptStillExecuting(call, count, Outcome{});
}

void FakeOdbc::ScriptStillExecuting(const std::string& call, int count, Outcome final) {
  std::lock_guard<std::mutex> hold(lock_);
  // These go behind whatever is already queued for the call. A count of 0 queues just the final
  // outcome.
  for (int i = 0; i < count; ++i) scripts_[call].push_back({SQL_STILL_EXECUTING, {}});
  scripts_[call].push_back(std::move(final));
}

std::vector<std::string> FakeOdbc::Calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

// Matches from the start of the logged text, detail included: "SQLEndTran" counts commits and
// rollbacks together, and "SQLGetInfo 1" also counts "SQLGetInfo 17".
int FakeOdbc::Count(const std::string& prefix) const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                        [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
}

// Empties the log alone; queued outcomes, open handles and their attributes stay as they were.
void FakeOdbc::ClearCalls() {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.clear();
}

int FakeOdbc::OpenHandles() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(handles_.size());
}

void FakeOdbc::SetInfoText(SQLUSMALLINT type, std::string text) {
  std::lock_guard<std::mutex> hold(lock_);
  info_texts_[type] = std::move(text);
}

void FakeOdbc::SetInfoNumber(SQLUSMALLINT type, SQLUINTEGER number) {
  std::lock_guard<std::mutex> hold(lock_);
  info_numbers_[type] = number;
}

void FakeOdbc::SetAttributeDefault(SQLINTEGER attribute, SQLULEN value) {
  std::lock_guard<std::mutex> hold(lock_);
  attribute_defaults_[attribute] = value;
}

void FakeOdbc::KeepAttribute(SQLINTEGER attribute, SQLULEN value) {
  std::lock_guard<std::mutex> hold(lock_);
  kept_attributes_[attribute] = value;
}

void FakeOdbc::SetCompletedConnection(std::string text) {
  std::lock_guard<std::mutex> hold(lock_);
  completed_connection_ = std::move(text);
}

// Looks the pointer up by value and does not dereference it, so an unknown handle gives null
// instead of a bad read.
FakeOdbc::Handle* FakeOdbc::Find(SQLHANDLE handle) {
  auto found = handles_.find(static_cast<Handle*>(handle));
  return found == handles_.end() ? nullptr : found->second.get();
}

SQLRETURN FakeOdbc::Answer(SQLHANDLE handle, const std::string& call, const std::string& detail) {
  // Logged before the handle is checked, so calls on invalid handles show up too.
  calls_.push_back(detail.empty() ? call : call + " " + detail);
  Outcome outcome;
  // The queue is keyed by the bare name without the detail, so an outcome scripted for
  // "SQLEndTran" answers a commit or a rollback, whichever comes first. An empty queue leaves the
  // default Outcome, which is success.
  std::deque<Outcome>& queue = scripts_[call];
  if (!queue.empty()) {
    outcome = std::move(queue.front());
    queue.pop_front();
  }
  Handle* target = Find(handle);
  // The scripted outcome has been used up by now, even though the caller sees SQL_INVALID_HANDLE
  // instead of its code.
  if (target == nullptr) return SQL_INVALID_HANDLE;
  // Assigned even when empty, which is what clears the diagnostics of the previous call on this
  // handle.
  target->diags = std::move(outcome.diags);
  return outcome.rc;
}

SQLRETURN FakeOdbc::AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  std::lock_guard<std::mutex> hold(lock_);
  // The handle type is part of the script key here, so a failing statement allocation is scripted
  // as "SQLAllocHandle STMT".
  const char* name = type == SQL_HANDLE_ENV ? "SQLAllocHandle ENV" : type == SQL_HANDLE_DBC ? "SQLAllocHandle DBC"
                                                                                          : "SQLAllocHandle STMT";
  calls_.push_back(name);
  Outcome outcome;
  std::deque<Outcome>& queue = scripts_[name];
  if (!queue.empty()) {
    outcome = std::move(queue.front());
    queue.pop_front();
  }
  // The new handle does not exist yet, so diagnostics go on the parent, where the caller has to
  // look after a failure. An environment has no parent, and its scripted diagnostics are dropped.
  if (type != SQL_HANDLE_ENV) {
    Handle* parent = Find(input);
    if (parent == nullptr) return SQL_INVALID_HANDLE;
    parent->diags = outcome.diags;
  }
  if (!SQL_SUCCEEDED(outcome.rc)) {
    *output = SQL_NULL_HANDLE;
    return outcome.rc;
  }
  auto handle = std::make_unique<Handle>();
  handle->type = type;
  // Taken before the move empties the unique_ptr. The object's address is at once the map key and
  // the handle value given to the caller.
  Handle* raw = handle.get();
  handles_[raw] = std::move(handle);
  *output = raw;
  return outcome.rc;
}

// Logs the call but reads no script, so the result depends only on whether the handle is open.
// Children are not freed with their parent: a statement left behind by its connection still counts
// in OpenHandles.
SQLRETURN FakeOdbc::FreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  std::lock_guard<std::mutex> hold(lock_);
  calls_.push_back(type == SQL_HANDLE_ENV ? "SQLFreeHandle ENV" : type == SQL_HANDLE_DBC ? "SQLFreeHandle DBC"
                                                                                       : "SQLFreeHandle STMT");
  return handles_.erase(static_cast<Handle*>(handle)) ? SQL_SUCCESS : SQL_INVALID_HANDLE;
}

SQLRETURN FakeOdbc::StoreAttribute(SQLHANDLE handle, const char* call, SQLINTEGER attribute, SQLPOINTER value) {
  // The pointer argument carries the number itself, not an address: attribute 108 set to 8 is
  // logged as "108=8".
  const SQLULEN number = reinterpret_cast<SQLULEN>(value);
  const SQLRETURN rc = Answer(handle, call, std::to_string(attribute) + "=" + std::to_string(number));
  // Find cannot return null here, since Answer reports an unknown handle as a failure. A kept
  // attribute still reports success, but the new value is not stored.
  if (SQL_SUCCEEDED(rc) && !kept_attributes_.count(attribute)) Find(handle)->attributes[attribute] = number;
  return rc;
}

SQLRETURN FakeOdbc::ReadAttribute(SQLHANDLE handle, const char* call, SQLINTEGER attribute, SQLULEN& number) {
  const SQLRETURN rc = Answer(handle, call, std::to_string(attribute));
  if (!SQL_SUCCEEDED(rc)) return rc;
  const auto& attributes = Find(handle)->attributes;
  number = 0;
  // Kept values are looked up first, so they also hide a value stored before KeepAttribute was
  // called. Next come the handle's own value, the default and finally the 0 set above.
  if (auto kept = kept_attributes_.find(attribute); kept != kept_attributes_.end()) {
    number = kept->second;
  } else if (auto set = attributes.find(attribute); set != attributes.end()) {
    number = set->second;
  } else if (auto fallback = attribute_defaults_.find(attribute); fallback != attribute_defaults_.end()) {
    number = fallback->second;
  }
  return rc;
}

SQLRETURN FakeOdbc::SetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  std::lock_guard<std::mutex> hold(lock_);
  return StoreAttribute(env, "SQLSetEnvAttr", attribute, value);
}

// Bypasses Answer on purpose of state: reading a record is not logged, takes no scripted outcome
// and leaves the diagnostics in place, so they can be read repeatedly.
SQLRETURN FakeOdbc::GetDiagRec(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                               SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT text_size, SQLSMALLINT* text_length) {
  std::lock_guard<std::mutex> hold(lock_);
  Handle* target = Find(handle);
  if (target == nullptr) return SQL_INVALID_HANDLE;
  // Records count from 1: with two diagnostics, 1 and 2 read entries 0 and 1, and 3 ends the
  // caller's loop with SQL_NO_DATA.
  if (record < 1 || static_cast<size_t>(record) > target->diags.size()) return SQL_NO_DATA;
  const Diag& diag = target->diags[static_cast<size_t>(record) - 1];
  // An SQLSTATE is five characters, so the state buffer must hold 6 bytes with the NUL.
  CopyOut(diag.state.substr(0, 5), state, 6, nullptr);
  if (native) *native = diag.native;
  return CopyOut(diag.text, text, text_size, text_length) ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN FakeOdbc::Connect(SQLHDBC dbc, SQLCHAR* source, SQLSMALLINT source_length, SQLCHAR* user,
                            SQLSMALLINT user_length, SQLCHAR* password, SQLSMALLINT) {
  std::lock_guard<std::mutex> hold(lock_);
  // Null and empty arguments are logged differently, "user=(null)" against "user=", so a test can
  // tell them apart. Of the password only its presence is logged.
  std::string detail = source ? Text(source, source_length) : "(null)";
  detail += user ? " user=" + Text(user, user_length) : " user=(null)";
  detail += password ? " password=set" : " password=(null)";
  return Answer(dbc, "SQLConnect", detail);
}

SQLRETURN FakeOdbc::DriverConnect(SQLHDBC dbc, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR* out, SQLSMALLINT out_size,
                                  SQLSMALLINT* out_length, SQLUSMALLINT completion) {
  std::lock_guard<std::mutex> hold(lock_);
  const SQLRETURN rc = Answer(dbc, "SQLDriverConnect", completion == SQL_DRIVER_NOPROMPT ? "NOPROMPT" : "PROMPT");
  // The output buffer and length are left untouched when the scripted outcome is a failure.
  if (SQL_SUCCEEDED(rc)) CopyOut(completed_connection_, out, out_size, out_length);
  return rc;
}

SQLRETURN FakeOdbc::Disconnect(SQLHDBC dbc) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(dbc, "SQLDisconnect");
}

SQLRETURN FakeOdbc::SetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  std::lock_guard<std::mutex> hold(lock_);
  return StoreAttribute(dbc, "SQLSetConnectAttr", attribute, value);
}

// Writes 32 bits, whereas GetStmtAttr writes a full SQLULEN; the caller's variable must have the
// matching width. On failure nothing is written.
SQLRETURN FakeOdbc::GetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                   SQLINTEGER* length) {
  std::lock_guard<std::mutex> hold(lock_);
  SQLULEN number = 0;
  const SQLRETURN rc = ReadAttribute(dbc, "SQLGetConnectAttr", attribute, number);
  if (!SQL_SUCCEEDED(rc)) return rc;
  *static_cast<SQLUINTEGER*>(value) = static_cast<SQLUINTEGER>(number);
  if (length) *length = sizeof(SQLUINTEGER);
  return rc;
}

SQLRETURN FakeOdbc::GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                            SQLSMALLINT* length) {
  std::lock_guard<std::mutex> hold(lock_);
  const SQLRETURN rc = Answer(dbc, "SQLGetInfo", std::to_string(type));
  if (!SQL_SUCCEEDED(rc)) return rc;
  // A number wins over a text set for the same type, and the buffer size is not consulted for it.
  if (auto number = info_numbers_.find(type); number != info_numbers_.end()) {
    *static_cast<SQLUINTEGER*>(value) = number->second;
    if (length) *length = sizeof(SQLUINTEGER);
    return rc;
  }
  auto text = info_texts_.find(type);
  // A type with nothing configured answers an empty text of length 0, not an error.
  const bool cut = CopyOut(text == info_texts_.end() ? std::string() : text->second, value, size, length);
  return cut ? SQL_SUCCESS_WITH_INFO : rc;
}

SQLRETURN FakeOdbc::EndTran(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT completion) {
  std::lock_guard<std::mutex> hold(lock_);
  // Whatever is not SQL_COMMIT is logged as a rollback.
  return Answer(handle, "SQLEndTran", completion == SQL_COMMIT ? "COMMIT" : "ROLLBACK");
}

// Leaves the handle open whatever the option; OpenHandles drops only through FreeHandle.
SQLRETURN FakeOdbc::FreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLFreeStmt", std::to_string(option));
}

SQLRETURN FakeOdbc::SetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  std::lock_guard<std::mutex> hold(lock_);
  return StoreAttribute(stmt, "SQLSetStmtAttr", attribute, value);
}

SQLRETURN FakeOdbc::GetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                SQLINTEGER* length) {
  std::lock_guard<std::mutex> hold(lock_);
  SQLULEN number = 0;
  const SQLRETURN rc = ReadAttribute(stmt, "SQLGetStmtAttr", attribute, number);
  if (!SQL_SUCCEEDED(rc)) return rc;
  *static_cast<SQLULEN*>(value) = number;
  if (length) *length = sizeof(SQLULEN);
  return rc;
}

SQLRETURN FakeOdbc::Prepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLPrepare", Text(text, length));
}

// Each poll of an asynchronous call takes one queued outcome: after ScriptStillExecuting with 3,
// the fourth call gets the final one.
SQLRETURN FakeOdbc::Execute(SQLHSTMT stmt) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLExecute");
}

SQLRETURN FakeOdbc::ExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLExecDirect", Text(text, length));
}

// None of the output arguments is written, so the caller keeps whatever its variables held.
SQLRETURN FakeOdbc::DescribeParam(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*,
                                  SQLSMALLINT*) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLDescribeParam", std::to_string(number));
}

SQLRETURN FakeOdbc::BindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT,
                                  SQLULEN, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLBindParameter", std::to_string(number));
}

// SQL_NEED_DATA has to be scripted to start a data-at-execution loop, and the value pointer is not
// set.
SQLRETURN FakeOdbc::ParamData(SQLHSTMT stmt, SQLPOINTER*) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLParamData");
}

SQLRETURN FakeOdbc::PutData(SQLHSTMT stmt, SQLPOINTER, SQLLEN length) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLPutData", std::to_string(length));
}

SQLRETURN FakeOdbc::BindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLBindCol", std::to_string(column));
}

// Succeeds whenever nothing is queued, so code that fetches until the end needs a scripted
// SQL_NO_DATA to stop. Bound columns are not filled.
SQLRETURN FakeOdbc::Fetch(SQLHSTMT stmt) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLFetch");
}

SQLRETURN FakeOdbc::GetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLGetData", std::to_string(column));
}

SQLRETURN FakeOdbc::NumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) {
  std::lock_guard<std::mutex> hold(lock_);
  // Set to 0 before the answer is known, so even a failed call reports no columns.
  if (count) *count = 0;
  return Answer(stmt, "SQLNumResultCols");
}

SQLRETURN FakeOdbc::ColAttribute(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER,
                                 SQLSMALLINT, SQLSMALLINT*, SQLLEN*) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLColAttribute", std::to_string(column) + ":" + std::to_string(field));
}

SQLRETURN FakeOdbc::DescribeCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLDescribeCol", std::to_string(column));
}

SQLRETURN FakeOdbc::RowCount(SQLHSTMT stmt, SQLLEN* count) {
  std::lock_guard<std::mutex> hold(lock_);
  if (count) *count = 0;
  return Answer(stmt, "SQLRowCount");
}

// Like Fetch, reports success until SQL_NO_DATA is scripted.
SQLRETURN FakeOdbc::MoreResults(SQLHSTMT stmt) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLMoreResults");
}

// Does not touch other queues: SQL_STILL_EXECUTING answers still waiting for the cancelled call
// remain.
SQLRETURN FakeOdbc::Cancel(SQLHSTMT stmt) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLCancel");
}

// Of the search arguments only the table is logged; if it is null or empty the entry is just
// "SQLTables".
SQLRETURN FakeOdbc::Tables(SQLHSTMT stmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR* table,
                           SQLSMALLINT table_length, SQLCHAR*, SQLSMALLINT) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLTables", Text(table, table_length));
}

SQLRETURN FakeOdbc::Columns(SQLHSTMT stmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR* table,
                            SQLSMALLINT table_length, SQLCHAR*, SQLSMALLINT) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLColumns", Text(table, table_length));
}

SQLRETURN FakeOdbc::PrimaryKeys(SQLHSTMT stmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR* table,
                                SQLSMALLINT table_length) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLPrimaryKeys", Text(table, table_length));
}

SQLRETURN FakeOdbc::ForeignKeys(SQLHSTMT stmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR* pk_table,
                                SQLSMALLINT pk_table_length, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                SQLCHAR* fk_table, SQLSMALLINT fk_table_length) {
  std::lock_guard<std::mutex> hold(lock_);
  // The slash stays when one side is null, so "orders/" names the primary key table and "/orders"
  // the foreign key table.
  return Answer(stmt, "SQLForeignKeys", Text(pk_table, pk_table_length) + "/" + Text(fk_table, fk_table_length));
}

SQLRETURN FakeOdbc::Statistics(SQLHSTMT stmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR* table,
                               SQLSMALLINT table_length, SQLUSMALLINT, SQLUSMALLINT) {
  std::lock_guard<std::mutex> hold(lock_);
  return Answer(stmt, "SQLStatistics", Text(table, table_length));
}
