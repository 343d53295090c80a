// GDBStmt: preparing and executing, the deadlock-victim retry and the query log.
#include <cstdlib>
#include <memory>
#include <utility>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/dialect/sql_dialect.h"
#include "engine/db/dialect/utf8_text.h"
#include "engine/db/statement/db_query_log_sink.h"
#include "engine/db/statement/gdbstmt_call.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/time/gdatetime.h"
#include "platform/odbc/odbc_api.h"

namespace {

// Counts the first run as well: a statement is executed at most five times, which is four retries.
constexpr int kAttemptLimit = 5;

unsigned long Address(const void* pointer) { return reinterpret_cast<unsigned long>(pointer); }

// ODBC declares its input text as non-const although the driver only reads it, hence the cast.
SQLCHAR* Chars(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

// A parameter read as an integer; `missing` when it is empty.
int IntegerParam(DBThread& thread, const char* name, int missing) {
  const GStr value = thread.GetParam(name);
  // Only an empty parameter gives `missing`. Text that is no number reads as 0 through atoi, which
  // for the query log threshold means that every statement is logged.
  return value.IsEmpty() ? missing : std::atoi(value.c_str());
}

GStr NowText() {
  GDateTime now;
  now.SetNow();
  return now.Format();
}

}  // namespace

// Ends the use of any kept handle, then starts a new text. Where the dialect needs it, a\b becomes
// a\\b, and sql_ holds that doubled form from then on, for logs and errors too. sql_length_ is
// taken after the doubling and before PutData and ParamData append their lines, so it marks where
// the statement itself ends.
void GDBStmt::SetText(const GStr& sql) {
  GiveKeptBack();
  sql_ = sql;
  if (dialect_->doubled_backslashes) sql_.Replace("\\", "\\\\");
  sql_length_ = sql_.GetLength();
  parameter_counter_ = 0;
  rows_ = 0;
}

SQLRETURN GDBStmt::PrepareText() {
  // ASCII reads the same in the engine's encoding and in UTF-8, so such text goes to the driver
  // without a copy.
  if (!dialect_->utf8_text || IsAsciiText(sql_.view())) return api_.Prepare(stmt_, Chars(sql_.c_str()), SQL_NTS);
  const std::string utf8 = EngineTextToUtf8(sql_.view());
  return api_.Prepare(stmt_, Chars(utf8.c_str()), SQL_NTS);
}

SQLRETURN GDBStmt::ExecuteText(const GStr& text) {
  if (!dialect_->utf8_text || IsAsciiText(text.view())) {
    return api_.ExecDirect(stmt_, Chars(text.c_str()), SQL_NTS);
  }
  const std::string utf8 = EngineTextToUtf8(text.view());
  return api_.ExecDirect(stmt_, Chars(utf8.c_str()), SQL_NTS);
}

void GDBStmt::Prepare(const GStr& sql) {
  TraceScope scope("GDBStmt::Prepare", [&] {
    return GStr::Format("hdbc=%lX, hstmt=%lX, sqlstr='%s'", Address(dbc_), Address(stmt_), sql.c_str());
  });
  Reset();
  SetText(sql);
  // Each new run clears the flag, or a cancel meant for an earlier statement would be reported
  // with this one's error.
  cancel_sent_.store(false);
  const SQLRETURN rc = Run([&] { return PrepareText(); });
  conn_.AddWork(1, 0);
  Check("SQLPrepare", rc);
}

// Runs the prepared text, possibly many times with new values in the same buffers, which is why
// the counters restart and SendTextParameters looks at the texts again. With gathered values the
// driver is not called yet: the caller gets SQL_NEED_DATA and ParamData runs the statement at the
// end. A deadlock is not retried on this path.
SQLRETURN GDBStmt::Execute() {
  TraceScope scope("GDBStmt::Execute",
                   [&] { return GStr::Format("hdbc=%lX, hstmt=%lX", Address(dbc_), Address(stmt_)); });
  parameter_counter_ = 0;
  rows_ = 0;
  cancel_sent_.store(false);
  SendTextParameters();
  if (!gathered_.empty()) return StartGathering();
  const SQLRETURN rc = Run([&] { return api_.Execute(stmt_); });
  Check("SQLExecute", rc, data_at_exec_pending_);
  return rc;
}

// A negative deadlock_mode leaves the choice to RetryDeadlockVictim. An error in one of the
// tolerated_states is returned as rc instead of being thrown, so the caller has to look at the
// result. Neither argument plays a part once values are gathered, as the statement then runs from
// ParamData.
SQLRETURN GDBStmt::ExecDirect(const GStr& sql, int deadlock_mode, const char* tolerated_states) {
  TraceScope scope("GDBStmt::ExecDirect", [&] {
    return GStr::Format("hdbc=%lX, hstmt=%lX, sqlstr='%s'", Address(dbc_), Address(stmt_), sql.c_str());
  });
  SetText(sql);
  if (!gathered_.empty()) {
    // The statement runs once the gathered values are in, as a prepared one.
    cancel_sent_.store(false);
    const SQLRETURN rc = Run([&] { return PrepareText(); });
    conn_.AddWork(1, 0);
    Check("SQLPrepare", rc);
    SendTextParameters();
    return StartGathering();
  }
  SendTextParameters();
  return ExecuteWithRetries(deadlock_mode, tolerated_states, false);
}

// Runs a text on a prepared handle shared through the connection's kept statements. A semicolon
// anywhere, even inside a literal, or a bound parameter sends the text to ExecDirect instead. The
// handle stays in use while the result is read and goes back at the next GiveKeptBack.
SQLRETURN GDBStmt::ExecKept(const GStr& sql, int deadlock_mode) {
  // A text of several statements may give several results or none, which a
  // prepared statement need not give alike on every driver.
  const bool keepable = sql.view().find(';') == std::string_view::npos && !parameters_bound_;
  if (!keepable) return ExecDirect(sql, deadlock_mode);
  TraceScope scope("GDBStmt::ExecKept", [&] {
    return GStr::Format("hdbc=%lX, hstmt=%lX, sqlstr='%s'", Address(dbc_), Address(stmt_), sql.c_str());
  });
  SetText(sql);
  // False means only that no new handle could be allocated; the text then runs directly on the own
  // handle.
  if (!UseKeptStatement()) return ExecuteWithRetries(deadlock_mode, nullptr, false);
  return ExecuteWithRetries(deadlock_mode, nullptr, true);
}

// Repeats the statement until it succeeds, fails in a tolerated way, or RetryDeadlockVictim
// refuses. Each attempt is timed, counted and logged on its own. With no querylog_min_duration the
// threshold is -1 and there is no log; with 200, an attempt of 200 ms or more is logged.
SQLRETURN GDBStmt::ExecuteWithRetries(int deadlock_mode, const char* tolerated_states, bool kept) {
  const int log_threshold = IntegerParam(thread_, "querylog_min_duration", -1);
  DBQueryLogSink* query_log = log_threshold >= 0 ? InstalledDBQueryLog() : nullptr;
  for (int attempt = 1;; ++attempt) {
    const GStr start = query_log ? NowText() : GStr();
    cancel_sent_.store(false);
    double elapsed_ms = 0;
    const SQLRETURN rc = Run([&] { return kept ? api_.Execute(stmt_) : ExecuteText(sql_); }, &elapsed_ms);
    conn_.AddWork(1, 0);
    if (query_log && elapsed_ms >= log_threshold) {
      query_log->AddNode(start, static_cast<int32_t>(elapsed_ms), sql_, thread_.GetLocation(),
                         thread_.GetRequestStart());
    }
    // SQL_NO_DATA is a success: an update or delete that matched no row. SQL_NEED_DATA is accepted
    // only when a parameter was bound for execution time, otherwise it falls through to the error
    // path.
    if (rc == SQL_SUCCESS || rc == SQL_NO_DATA || (rc == SQL_NEED_DATA && data_at_exec_pending_)) return rc;
    const char* operation = kept ? "SQLExecute" : "SQLExecDirect";
    if (rc == SQL_SUCCESS_WITH_INFO) {
      LogInfo(operation, rc);
      return rc;
    }
    // A schema changed behind the engine's back, among other causes: the
    // kept statement is not trusted again.
    if (kept_) kept_->failed = true;
    // Built before RetryDeadlockVictim closes the statement, since the next call on an ODBC handle
    // replaces its diagnostics.
    last_error_ = new GDBError(operation, rc, conn_, stmt_, sql_, cancel_sent_.load());
    if (tolerated_states && last_error_->HasState(tolerated_states)) return rc;
    // 40001 is the standard state for a serialization failure, which is how a deadlock victim is
    // reported.
    if (!last_error_->HasState("40001") || !RetryDeadlockVictim(attempt, deadlock_mode)) {
      throw new GSQLExc(last_error_.get());
    }
  }
}

// Puts a prepared handle for sql_ in place of the own one, which waits in kept_ until
// GiveKeptBack. A kept handle is used as it is; otherwise a fresh one is allocated and prepared.
// The entry moves into kept_ even when it held no handle, because GiveKeptBack fills it in and
// stores it.
bool GDBStmt::UseKeptStatement() {
  // Read before preparing: a change meanwhile makes the statement older
  // than it is, never newer.
  const uint64_t generation = conn_.GetContext()->GetSchemaGeneration();
  KeptStatements::Entry entry = conn_.GetKeptStatements().Take(sql_.view(), generation, query_timeout_);
  const SQLHSTMT own = stmt_;
  if (entry.statement.handle != SQL_NULL_HSTMT) {
    SwitchHandle(entry.statement.handle);
    kept_ = KeptInUse{std::move(entry), own, false};
    return true;
  }
  SQLHSTMT fresh = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(api_.AllocHandle(SQL_HANDLE_STMT, dbc_, &fresh))) return false;
  // It carries what the own handle was given.
  if (query_timeout_ > 0) {
    api_.SetStmtAttr(fresh, SQL_ATTR_QUERY_TIMEOUT,
                     reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(query_timeout_)), 0);
  }
  if (async_mode_ == kAsyncStatement) {
    api_.SetStmtAttr(fresh, SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(SQL_ASYNC_ENABLE_ON), 0);
  }
  SwitchHandle(fresh);
  // Set before the prepare, so that when preparing fails the fresh handle still belongs to kept_
  // and GiveKeptBack frees it.
  kept_ = KeptInUse{std::move(entry), own, false};
  cancel_sent_.store(false);
  const SQLRETURN rc = Run([&] { return PrepareText(); });
  conn_.AddWork(1, 0);
  if (!SQL_SUCCEEDED(rc)) kept_->failed = true;
  Check("SQLPrepare", rc);
  return true;
}

// Restores the own handle and either stores the borrowed one or frees it. kept_ is emptied at the
// start, so a further call does nothing. SQL_CLOSE ends the cursor but leaves the prepared text,
// which is what makes the handle worth keeping.
void GDBStmt::GiveKeptBack() {
  if (!kept_) return;
  KeptInUse kept = std::move(*kept_);
  kept_.reset();
  const SQLHSTMT handle = stmt_;
  const bool closed = SQL_SUCCEEDED(api_.FreeStmt(handle, SQL_CLOSE));
  utf8_tail_length_ = 0;
  // Bindings point into its user's buffers: such a statement is not kept.
  const bool clean = closed && !kept.failed && !columns_bound_ && !parameters_bound_;
  SwitchHandle(kept.own);
  if (clean) {
    kept.entry.statement = KeptStatements::Statement{handle, query_timeout_};
    conn_.GetKeptStatements().Keep(std::move(kept.entry));
  } else {
    api_.FreeHandle(SQL_HANDLE_STMT, handle);
  }
}

// stmt_ and cancel_target_ must name the same handle, so handles are exchanged through here and
// not by assigning stmt_ alone.
void GDBStmt::SwitchHandle(SQLHSTMT handle) {
  stmt_ = handle;
  cancel_target_.store(handle);
}

// The mode comes from the argument, then from deadlock_mode_, then from the thread's parameter,
// with 0 for no retry. Mode 1 retries the first statement of a transaction, and mode 2 also one
// before which no row was changed. The failed attempt is already counted, so a first statement
// shows as 1. Its retry makes the count 2, which ends mode 1, while mode 2 may go on to
// kAttemptLimit.
bool GDBStmt::RetryDeadlockVictim(int attempt, int deadlock_mode) {
  if (deadlock_mode < 0) deadlock_mode = deadlock_mode_;
  if (deadlock_mode < 0) deadlock_mode = IntegerParam(thread_, "deadlock_mode", 0);
  const int32_t statements = conn_.GetStatementCount();
  const int32_t rows = conn_.GetRowsAffected();
  TraceLine("Deadlock detected! retries = %d, statement count = %d, rows affected = %d, deadlock_mode = %d", attempt,
            statements, rows, deadlock_mode);
  if (attempt >= kAttemptLimit) return false;
  if (deadlock_mode >= 1 && statements == 1) {
    TraceLine("Transaction aborted due to deadlock, but since this is the first statement in the transaction we will "
              "try again..");
    GLog::AppendError(
        "Transaction was deadlocked on lock resources with another process and has been chosen as the deadlock "
        "victim.\nSince this is the first statement in this transaction, the following statement is automatically "
        "being retried:\n" + sql_);
  } else if (deadlock_mode >= 2 && rows == 0) {
    TraceLine("Transaction aborted due to deadlock, but since no data was modified we will try again..");
    GLog::AppendError(
        "Transaction was deadlocked on lock resources with another process and has been chosen as the deadlock "
        "victim.\nSince no rows have been updated in this transaction so far, the following statement is "
        "automatically being retried:\n" + sql_);
  } else {
    return false;
  }
  Close();
  if (dialect_->rollback_before_deadlock_retry) {
    // The victim's transaction is aborted: a retry inside it cannot succeed.
    // Nothing is lost, as the retry rules hold only while the transaction
    // has no other work. The counts stay, so that each attempt counts.
    try {
      conn_.Transact(GDBConn::kRollback);
    } catch (GFatalExc* raised) {
      // Exceptions are thrown as pointers, so the catcher has to delete this one. The caller then
      // throws the deadlock error it already holds, not the rollback's.
      std::unique_ptr<GFatalExc> owned(raised);
      return false;
    }
    conn_.AddWork(statements, rows);
  }
  return true;
}
