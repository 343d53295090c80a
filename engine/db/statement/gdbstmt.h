// GDBStmt: one ODBC statement, with everything the engine does around a call.
//
// Every call that can take time runs through a GDBBusyWait: repeated while
// the driver answers SQL_STILL_EXECUTING, timed into the thread's database
// wait, SQL_SUCCESS_WITH_INFO logged to the trace, and a failure turned into
// the statement's last error (a GDBError of the statement form) and thrown
// as GSQLExc. The statement runs asynchronously where the driver really
// does (the option must read back on); otherwise it registers with its
// thread, whose background pass may cancel it (Cancel) once the request's
// client has gone.
//
// ExecDirect logs slow statements to the query log and retries a deadlock
// victim when that is safe (deadlock modes 1 and 2); where the database
// needs it, the victim's transaction is rolled back before the retry.
// ExecKept does the same on the statement its connection keeps prepared for
// the text (KeptStatements): while it is in use the statement's own handle
// waits aside, and the kept one goes back to the connection when the
// statement turns to another text, resets or ends; one whose execution
// failed is freed instead. The statement's SQL text, with one "-- param"
// line per value sent at execution (values of columns whose name holds
// "pass" or "pwd" hidden), goes into error reports and the query log.
//
// Text: engine text is code page 1252. Where the dialect says the database
// holds UTF-8 behind a byte-passing driver (SQLite), statement texts, text
// parameters, character results, column attributes and diagnostics are
// converted here; the statement's SQL text stays engine text.
//
// The connection form runs on a given connection, outside any transaction
// bookkeeping. The transaction form runs in a transaction of the thread's
// stack, joined or its own; a statement ends exactly the transaction it
// opened, rolling back what its user did not commit. A statement belongs to
// the thread that made it; only Cancel may come from another thread.
#pragma once

#include <sql.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/refptr.h"
#include "engine/db/connection/gdberror.h"
#include "engine/db/connection/kept_statements.h"
#include "engine/db/statement/column_description.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

class DBStmtTransaction;
class DBThread;
class DBWaitTimer;
class GDBBusyWait;
class GDBConn;
struct SqlDialect;
namespace odbc {
class Api;
}

class GDBStmt {
 public:
  static constexpr int kAsyncNone = 0;
  static constexpr int kAsyncStatement = 1;   // the statement's own option is on
  static constexpr int kAsyncConnection = 2;  // the connection's option is on
  static constexpr int kAsyncRegistered = 3;  // synchronous, cancellable by the thread's background pass

  // The connection form: connects `conn` when needed (a failure marks it
  // broken), allocates the statement, sets the query timeout and the
  // asynchronous mode.
  explicit GDBStmt(GDBConn& conn);
  // The transaction form. With `use_current_transaction` the statement
  // joins the thread's transaction of `context` (D015 when there is none),
  // or without a context its first joinable one. Otherwise, and when no
  // transaction is joinable, it opens its own on `context` ("" or "default":
  // the default one) at the level of `isolation` (null: the context's),
  // joinable by later statements only when it was asked to use the current
  // one. `query_timeout` in seconds, 0 or below: the transaction's, else the
  // context's.
  GDBStmt(bool use_current_transaction, const GStr& context, const char* isolation, int32_t query_timeout);
  // Switches the asynchronous mode off or unregisters, resets and drops the
  // statement, then rolls back and ends the transaction it opened; never
  // throws.
  ~GDBStmt();
  GDBStmt(const GDBStmt&) = delete;
  GDBStmt& operator=(const GDBStmt&) = delete;

  // Executes `sql` at once. `deadlock_mode` below 0 takes the statement's,
  // else the application parameter "deadlock_mode". Returns SQL_SUCCESS,
  // SQL_SUCCESS_WITH_INFO, SQL_NO_DATA, or SQL_NEED_DATA while a parameter
  // bound at execution waits; a failure whose state matches one of
  // `tolerated_states` (GDBError::HasState) returns its code; any other
  // failure raises.
  SQLRETURN ExecDirect(const GStr& sql, int deadlock_mode = -1, const char* tolerated_states = nullptr);
  // ExecDirect through the statement the connection keeps prepared for
  // `sql`, prepared there first when there is none (or only one from before
  // a schema change the context learnt of): a text run over and over is
  // prepared once per connection. A text of more than one statement, and
  // one with parameters bound, run as ExecDirect.
  SQLRETURN ExecKept(const GStr& sql, int deadlock_mode = -1);
  void Prepare(const GStr& sql);
  // Executes the prepared statement; the codes as ExecDirect.
  SQLRETURN Execute();

  // Binds input parameter `number` to `buffer` (a NUL-terminated text for
  // SQL_C_CHAR). Without a description the driver describes the parameter.
  void BindParameter(int number, SQLSMALLINT c_type, void* buffer, const DBColumnDescription* description);
  // Binds parameter `number` as data supplied at execution: Execute returns
  // SQL_NEED_DATA, then ParamData and PutData supply the values in the
  // order of binding.
  void BindParameterAtExec(int number, SQLSMALLINT c_type, const DBColumnDescription* description);
  // SQL_NEED_DATA while a parameter wants its value; SQL_SUCCESS when the
  // statement ran.
  SQLRETURN ParamData();
  // The value of the parameter ParamData asked for: `length` bytes, SQL_NTS
  // for a NUL-terminated text, SQL_NULL_DATA for NULL.
  void PutData(const void* data, SQLLEN length);

  void BindCol(int column, SQLSMALLINT c_type, void* buffer, SQLLEN length, SQLLEN* indicator);
  // 1 for a row, 0 at the end.
  int Fetch();
  // Reads column `column` of the current row into `buffer`: the bytes put
  // there (without the NUL of a text), -1 for NULL, 0 when nothing is left;
  // a value longer than the buffer is read on by further calls.
  SQLLEN GetData(int column, SQLSMALLINT c_type, void* buffer, SQLLEN length);
  // The whole length of the column's value in bytes, -1 for NULL,
  // SQL_NO_TOTAL when the driver cannot tell.
  SQLLEN GetDataLength(int column);
  // The column's value as a value of the language, by its SQL type
  // (character types without trailing white space, numbers with the
  // precision of `digits`, dates, long values in pieces, binaries); NULL is
  // undef, except for dates. An unknown type raises D022.
  refptr<ZenItem> ReadData(int column, int sql_type, int digits);

  int NumResultCols();
  // Rows the last statement changed (counted toward the connection's work).
  SQLLEN RowCount();
  // 1 when another result set follows, 0 otherwise.
  int MoreResults();
  // A text attribute of a result column (SQL_COLUMN_NAME, ...).
  GStr ColAttribute(int column, int attribute);
  // Name, SQL type, size, decimal digits and nullability of a result column.
  DBColumnDescription DescribeCol(int column);
  // The tables of the context's schema; `types` like "'TABLE','VIEW'".
  void Tables(const char* types);
  // The catalog's columns, primary key and foreign keys of `table` in the
  // context's schema, as result sets (SQLColumns, SQLPrimaryKeys,
  // SQLForeignKeys with the table as the foreign-key side).
  void Columns(const GStr& table);
  void PrimaryKeys(const GStr& table);
  void ForeignKeys(const GStr& table);
  // The index rows of `table` (SQLStatistics, every index, quick accuracy);
  // false, and nothing raised, when the driver refuses the call.
  bool Statistics(const GStr& table);
  // A numeric attribute of a result column (SQL_COLUMN_AUTO_INCREMENT, ...);
  // a failure raises under `operation`.
  SQLLEN ColAttributeNumber(int column, int attribute, const char* operation);

  // Closes the cursor; the statement stays prepared and bound.
  void Close();
  // Closes, unbinds and forgets the SQL text: ready for another statement.
  void Reset();
  void Unbind();
  // Stops the call that runs; it then fails with D035. Any thread.
  void Cancel();
  // Seconds; 0 or below takes the transaction's, else the context's.
  void SetQueryTimeout(int32_t seconds);
  // Counts `rows` changed rows toward the statement and its connection, and
  // hands the SQL text (without its "-- param" lines) and the statement's
  // rows to its thread's dependency tracking (DBThread::HandleSQLDependencies).
  void HandleDependencies(int32_t rows);

  // The display text of a column type: "VARCHAR(30)", "DECIMAL(10,2)", ...
  static GStr TypeName(int sql_type, int size, int digits);

  GDBConn& GetConnection() const { return conn_; }
  // Whether it runs in a transaction it did not open.
  bool IsJoined() const { return own_transaction_ == nullptr; }
  SQLHSTMT GetHandle() const { return stmt_; }
  int GetAsyncMode() const { return async_mode_; }
  // The SQL text with its "-- param" lines.
  const GStr& GetSQL() const { return sql_; }
  int32_t GetRows() const { return rows_; }
  // The error of the last failed call; null before one.
  const refptr<GDBError>& GetLastError() const { return last_error_; }
  // Whether the background pass may cancel the statement (the database
  // allows a cancel from another thread).
  bool IsCancellableFromOtherThreads() const;

 private:
  // Where a statement runs: its connection, and the transaction it opened.
  struct Placement {
    GDBConn* conn;
    DBThread* thread;
    DBStmtTransaction* own_transaction;
    int32_t deadlock_mode;
  };
  static Placement Place(bool use_current_transaction, const GStr& context, const char* isolation);
  explicit GDBStmt(const Placement& placement);
  // Connects, allocates the statement, sets the timeout and the mode; a
  // failure leaves the destructor to end an own transaction.
  void Open(int32_t query_timeout);
  void EndOwnTransaction();

  // A SQL_C_CHAR parameter or column the layer converts.
  struct TextParameter {
    int number;
    SQLSMALLINT sql_type;
    SQLULEN size;
    SQLSMALLINT digits;
    const char* caller_text;
    std::string utf8;
    bool bound_to_utf8;
  };
  struct TextColumn {
    char* buffer;
    SQLLEN length;
    SQLLEN* indicator;
  };
  // A value supplied at execution that the layer gathers before the
  // statement runs (SqlDialect::needs_long_data_length).
  struct GatheredValue {
    int number;
    SQLSMALLINT c_type;
    DBColumnDescription description;
    std::string bytes;
    SQLLEN indicator;
  };

  void SetAsyncMode();
  void ResetAsyncMode();
  // Runs `call` through a GDBBusyWait; the time goes to the thread. Returns
  // the final code and, through `elapsed_ms`, how long it took.
  template <class Call>
  SQLRETURN Run(Call call, double* elapsed_ms = nullptr);
  // After a call: logs SQL_SUCCESS_WITH_INFO under `operation`; raises for
  // a code that is not success, SQL_NO_DATA or (with `need_data_ok`)
  // SQL_NEED_DATA.
  void Check(const char* operation, SQLRETURN rc, bool need_data_ok = false);
  [[noreturn]] void Fail(const char* operation, SQLRETURN rc);
  void LogInfo(const char* operation, SQLRETURN rc);
  void SetText(const GStr& sql);
  SQLRETURN ExecuteText(const GStr& text);
  // ExecDirect's and ExecKept's execution, its query log and retries; `kept`
  // executes the prepared kept statement instead of the text.
  SQLRETURN ExecuteWithRetries(int deadlock_mode, const char* tolerated_states, bool kept);
  // Makes the kept statement for the text current, preparing one where the
  // connection keeps none; false, with the own handle still current, when
  // no handle could be had for it.
  bool UseKeptStatement();
  // Makes the own handle current again, the kept one given back to the
  // connection (freed once its execution failed or it carries bindings).
  void GiveKeptBack();
  // Makes `handle` the one the calls and Cancel use.
  void SwitchHandle(SQLHSTMT handle);
  // SQLPrepare of the statement's text.
  SQLRETURN PrepareText();
  bool RetryDeadlockVictim(int attempt, int deadlock_mode);
  // `given`, or the driver's description of parameter `number` in `described`.
  const DBColumnDescription* Describe(int number, const DBColumnDescription* given, DBColumnDescription& described);
  void SendTextParameters();
  // Execute and ExecDirect with gathered parameters: no call yet, the
  // caller is asked for the values.
  SQLRETURN StartGathering();
  // The last value is in: binds them all and executes.
  SQLRETURN RunWithGatheredValues();
  void GatherValue(const void* data, SQLLEN length);
  // ParamData while gathering: the next value is asked for, or with all of
  // them in the statement runs.
  SQLRETURN NextGatheredValue();
  void ConvertTextColumns();
  void ForgetBindings();
  // GetData without text conversion: the bytes the driver gave, the code
  // through `rc`.
  SQLLEN ReadPiece(int column, SQLSMALLINT c_type, void* buffer, SQLLEN length, SQLRETURN* rc = nullptr);
  refptr<ZenItem> ReadCharacters(int column);
  refptr<ZenItem> ReadLong(int column, SQLSMALLINT c_type);
  GStr ToEngineText(std::string_view text) const;

  GDBConn& conn_;
  DBThread& thread_;
  DBStmtTransaction* own_transaction_;
  DBWaitTimer& timer_;
  odbc::Api& api_;
  const SqlDialect* dialect_;
  SQLHDBC dbc_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  // stmt_ as Cancel sees it from another thread.
  std::atomic<SQLHSTMT> cancel_target_{SQL_NULL_HSTMT};
  // The kept statement that is stmt_ while in use: its entry (text and
  // schema generation), the own handle waiting aside, and whether an
  // execution failed on it.
  struct KeptInUse {
    KeptStatements::Entry entry;
    SQLHSTMT own = SQL_NULL_HSTMT;
    bool failed = false;
  };
  std::optional<KeptInUse> kept_;
  // The query timeout set on the own handle, in seconds; 0 for none.
  int32_t query_timeout_ = 0;
  refptr<GDBError> last_error_;
  bool columns_bound_ = false;
  bool parameters_bound_ = false;
  bool data_at_exec_pending_ = false;
  GStr sql_;
  int32_t sql_length_ = 0;
  int32_t parameter_counter_ = 0;
  int32_t rows_ = 0;
  std::vector<char> attribute_buffer_;
  int async_mode_ = kAsyncNone;
  int32_t deadlock_mode_;
  std::atomic<bool> cancel_sent_{false};
  // Names of the parameters bound at execution, in the order of binding.
  std::vector<GStr> at_exec_names_;
  std::deque<SQLLEN> at_exec_indicators_;
  std::vector<TextParameter> text_parameters_;
  std::vector<TextColumn> text_columns_;
  std::vector<GatheredValue> gathered_;
  bool gathering_ = false;
  size_t values_gathered_ = 0;  // the values ParamData has asked for
  // The start of a UTF-8 character that GetData's last piece cut off.
  char utf8_tail_[4] = {};
  size_t utf8_tail_length_ = 0;
  int utf8_tail_column_ = 0;
};
