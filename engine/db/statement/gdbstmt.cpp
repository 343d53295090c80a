// GDBStmt: construction and end, the call pattern, timeouts, closing and
// cancelling. Execution, parameters and results are in the files beside.
#include "engine/db/statement/gdbstmt.h"

#include <memory>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdbenv.h"
#include "engine/db/dialect/sql_dialect.h"
#include "engine/db/statement/db_stmt_transaction.h"
#include "engine/db/statement/db_thread.h"
#include "engine/db/statement/db_wait_timer.h"
#include "engine/db/statement/gdbstmt_call.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

constexpr size_t kFirstAttributeBufferSize = 128;

unsigned long Address(const void* pointer) { return reinterpret_cast<unsigned long>(pointer); }

// ODBC takes integer attribute values in the pointer argument itself, not through an address.
SQLPOINTER Number(SQLULEN value) { return reinterpret_cast<SQLPOINTER>(value); }

// The connection's handle, connecting first; a failure marks it broken.
SQLHDBC ConnectedHandle(GDBConn& conn) {
  try {
    return conn.GetHandle();
  } catch (...) {
    conn.SetBroken();
    throw;
  }
}

}  // namespace

// Decides where the statement runs before the object exists, because the connection and thread are
// references that must be bound in the initializer list. Joining leaves own_transaction null,
// which later keeps the destructor from ending a transaction it did not open, and takes over that
// transaction's deadlock mode. A named context without a transaction raises D015; an empty one
// falls through and opens its own.
GDBStmt::Placement GDBStmt::Place(bool use_current_transaction, const GStr& context, const char* isolation) {
  DBThread& thread = CurrentDBThread();
  if (use_current_transaction) {
    if (DBStmtTransaction* found = thread.FindTransaction(context)) {
      return {found->GetConnection(), &thread, nullptr, found->GetDeadlockMode()};
    }
    if (!context.IsEmpty()) {
      refptr<GErrMsg> error = new GErrMsg('D', 15);
      error->SetAttr("context", context.c_str());
      throw new GFatalExc(error);
    }
  }
  DBStmtTransaction& own = thread.BeginTransaction(context, isolation, use_current_transaction);
  return {own.GetConnection(), &thread, &own, -1};
}

// Both public constructors delegate here and then call Open. Once this one has finished, the
// language treats the object as constructed, so the destructor still runs when Open throws and
// ends the own transaction.
GDBStmt::GDBStmt(const Placement& placement)
    : conn_(*placement.conn),
      thread_(*placement.thread),
      own_transaction_(placement.own_transaction),
      timer_(CurrentDBWaitTimer()),
      api_(placement.conn->GetContext()->GetEnv().Api()),
      dialect_(nullptr),
      dbc_(SQL_NULL_HDBC),
      attribute_buffer_(kFirstAttributeBufferSize),
      deadlock_mode_(placement.deadlock_mode) {}

GDBStmt::GDBStmt(GDBConn& conn) : GDBStmt(Placement{&conn, &CurrentDBThread(), nullptr, -1}) {
  TraceScope scope("GDBStmt::GDBStmt", [&] { return GStr::Format("use_conn=%lX", Address(&conn)); });
  Open(-1);
}

GDBStmt::GDBStmt(bool use_current_transaction, const GStr& context, const char* isolation, int32_t query_timeout)
    : GDBStmt(Place(use_current_transaction, context, isolation)) {
  TraceScope scope("GDBStmt::GDBStmt", [&] {
    return GStr::Format("use_current_trans=%s, dbContext='%s'", use_current_transaction ? "true" : "false",
                        context.c_str());
  });
  Open(query_timeout);
  TraceLine("async_mode = %d", async_mode_);
}

// Connecting comes first: the handle is allocated on dbc_, and the dialect is known only once
// connected. SetAsyncMode comes last because it may register the statement with its thread, and by
// then dialect_ and the handle that Cancel uses are in place.
void GDBStmt::Open(int32_t query_timeout) {
  dbc_ = ConnectedHandle(conn_);
  dialect_ = &conn_.GetContext()->GetDialect();
  SQLHSTMT allocated = SQL_NULL_HSTMT;
  const SQLRETURN rc = api_.AllocHandle(SQL_HANDLE_STMT, dbc_, &allocated);
  if (!SQL_SUCCEEDED(rc)) {
    last_error_ = new GDBError("SQLAllocStmt", rc, conn_, SQL_NULL_HSTMT, sql_, false);
    throw new GSQLExc(last_error_.get());
  }
  SwitchHandle(allocated);
  LogInfo("SQLAllocStmt", rc);
  TraceLine("hstmt = %lX", Address(stmt_));
  SetQueryTimeout(query_timeout);
  SetAsyncMode();
}

GDBStmt::~GDBStmt() {
  TraceScope scope("GDBStmt::~GDBStmt",
                   [&] { return GStr::Format("hdbc=%lX, hstmt=%lX", Address(dbc_), Address(stmt_)); });
  try {
    GiveKeptBack();  // as it is: the mode below is the own handle's
    // Has to come before the handle is freed: a statement still registered could be cancelled by
    // the background pass through a handle that no longer exists.
    ResetAsyncMode();
    if (stmt_ != SQL_NULL_HSTMT) Reset();
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    GLog::AppendError("GDBStmt::~GDBStmt caught an exception!");
  } catch (...) {
    GLog::AppendError("GDBStmt::~GDBStmt caught an exception!");
  }
  // The handle goes also when resetting it failed: keeping it would leak it.
  if (stmt_ != SQL_NULL_HSTMT) {
    TraceLine("SQLFreeStmt");
    SQLHSTMT dropped = stmt_;
    // Clears stmt_ and the cancel target before the free, so that neither goes on naming a dropped
    // handle.
    SwitchHandle(SQL_NULL_HSTMT);
    LogInfo("SQLFreeStmt", api_.FreeHandle(SQL_HANDLE_STMT, dropped));
  }
  EndOwnTransaction();
}

// Swallows every exception because the destructor calls it, and one escaping there would terminate
// the program. The pointer is cleared before EndTransaction, so even a throwing call is not
// repeated.
void GDBStmt::EndOwnTransaction() {
  if (own_transaction_ == nullptr) return;
  DBStmtTransaction& own = *own_transaction_;
  own_transaction_ = nullptr;
  try {
    thread_.EndTransaction(own);
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    GLog::AppendError("GDBStmt::~GDBStmt caught an exception again!");
  } catch (...) {
    GLog::AppendError("GDBStmt::~GDBStmt caught an exception again!");
  }
}

// Tries the statement's option, then the connection's, and falls back to registering with the
// thread. async_mode_ records which one took hold, and ResetAsyncMode relies on it to undo just
// that one.
void GDBStmt::SetAsyncMode() {
  SQLULEN value = SQL_ASYNC_ENABLE_OFF;
  // Drivers may accept the option and stay synchronous (SQLite answers
  // 01S02, psqlODBC succeeds): only an option that reads back on counts.
  if (SQL_SUCCEEDED(api_.SetStmtAttr(stmt_, SQL_ATTR_ASYNC_ENABLE, Number(SQL_ASYNC_ENABLE_ON), 0)) &&
      SQL_SUCCEEDED(api_.GetStmtAttr(stmt_, SQL_ATTR_ASYNC_ENABLE, &value, sizeof value, nullptr)) &&
      value == SQL_ASYNC_ENABLE_ON) {
    async_mode_ = kAsyncStatement;
    return;
  }
  SQLUINTEGER connection_value = SQL_ASYNC_ENABLE_OFF;
  if (SQL_SUCCEEDED(api_.SetConnectAttr(dbc_, SQL_ATTR_ASYNC_ENABLE, Number(SQL_ASYNC_ENABLE_ON), 0)) &&
      SQL_SUCCEEDED(
          api_.GetConnectAttr(dbc_, SQL_ATTR_ASYNC_ENABLE, &connection_value, sizeof connection_value, nullptr)) &&
      connection_value == SQL_ASYNC_ENABLE_ON) {
    async_mode_ = kAsyncConnection;
    return;
  }
  thread_.RegisterDBStatement(*this);
  async_mode_ = kAsyncRegistered;
}

// Return codes are ignored, and the mode ends as kAsyncNone, so a second call does nothing.
void GDBStmt::ResetAsyncMode() {
  switch (async_mode_) {
    case kAsyncStatement: api_.SetStmtAttr(stmt_, SQL_ATTR_ASYNC_ENABLE, Number(SQL_ASYNC_ENABLE_OFF), 0); break;
    case kAsyncConnection: api_.SetConnectAttr(dbc_, SQL_ATTR_ASYNC_ENABLE, Number(SQL_ASYNC_ENABLE_OFF), 0); break;
    case kAsyncRegistered: thread_.UnregisterDBStatement(*this); break;
    default: break;
  }
  async_mode_ = kAsyncNone;
}

// dialect_ is null until Open has set it, so this may be called only after that.
bool GDBStmt::IsCancellableFromOtherThreads() const { return dialect_->cross_thread_cancel; }

// SQL_NO_DATA passes as a normal outcome. SQL_NEED_DATA passes only where the caller expects it;
// elsewhere it is raised like a failure.
void GDBStmt::Check(const char* operation, SQLRETURN rc, bool need_data_ok) {
  if (rc == SQL_SUCCESS || rc == SQL_NO_DATA || (need_data_ok && rc == SQL_NEED_DATA)) return;
  if (rc == SQL_SUCCESS_WITH_INFO) {
    LogInfo(operation, rc);
    return;
  }
  Fail(operation, rc);
}

void GDBStmt::Fail(const char* operation, SQLRETURN rc) {
  // Stored before the throw, so GetLastError still has the error after a handler has freed the
  // exception.
  last_error_ = new GDBError(operation, rc, conn_, stmt_, sql_, cancel_sent_.load());
  throw new GSQLExc(last_error_.get());
}

void GDBStmt::LogInfo(const char* operation, SQLRETURN rc) {
  // Plain success is dropped here, so callers can hand over their code unfiltered; the destructor
  // passes even a failed free this way.
  if (rc == SQL_SUCCESS) return;
  conn_.GetContext()->GetEnv().LogError(operation, rc, dbc_, stmt_, &conn_.GetContext()->GetSecrets());
}

void GDBStmt::SetQueryTimeout(int32_t seconds) {
  // A statement on a given connection always runs inside whatever the
  // thread's transaction is.
  if (seconds <= 0) seconds = thread_.GetTransactionQueryTimeout();
  GDBContext& context = *conn_.GetContext();
  const bool from_context = seconds <= 0;
  if (from_context) seconds = context.GetQueryTimeout();
  if (seconds <= 0) return;
  const SQLRETURN rc = api_.SetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, Number(static_cast<SQLULEN>(seconds)), 0);
  if (SQL_SUCCEEDED(rc)) {
    // Kept statements carry their timeout; a kept one in use now has this
    // one, and the own handle the same once it is current again.
    query_timeout_ = seconds;
    if (kept_) api_.SetStmtAttr(kept_->own, SQL_ATTR_QUERY_TIMEOUT, Number(static_cast<SQLULEN>(seconds)), 0);
    LogInfo("SQLSetStmtOption", rc);
    return;
  }
  GLog::AppendError(GStr::Format("GDBStmt::GDBStmt: Couldn't set a query-timeout. (context %.128s)",
                                 context.GetLabel().c_str()));
  // Only a refusal of the context's own value marks the context; a refused value from the caller
  // or the transaction is just logged.
  if (from_context) context.SetQueryTimeoutUnsupported();
}

void GDBStmt::Close() {
  TraceScope scope("GDBStmt::Close");
  const SQLRETURN rc = api_.FreeStmt(stmt_, SQL_CLOSE);
  // Dropped even when the close failed: the start of a character cut off in the old result must
  // not be joined to text from the next one.
  utf8_tail_length_ = 0;
  if (!SQL_SUCCEEDED(rc)) Fail("SQLFreeStmt(SQL_CLOSE)", rc);
  LogInfo("SQLFreeStmt", rc);
}

void GDBStmt::Reset() {
  TraceScope scope("GDBStmt::Reset");
  // Comes first so that the close and unbind below work on the own handle. If one of them raises,
  // the SQL text and the counters keep their old values.
  GiveKeptBack();
  if (stmt_ != SQL_NULL_HSTMT) {
    const SQLRETURN rc = api_.FreeStmt(stmt_, SQL_CLOSE);
    utf8_tail_length_ = 0;
    if (!SQL_SUCCEEDED(rc)) Fail("SQLFreeStmt(SQL_CLOSE)", rc);
    LogInfo("SQLFreeStmt(SQL_CLOSE)", rc);
    Unbind();
  }
  sql_.Empty();
  sql_length_ = 0;
  parameter_counter_ = 0;
  rows_ = 0;
}

// The driver holds raw pointers to the bound buffers, so they must be released before those
// buffers go away. Each flag falls only after its SQLFreeStmt succeeded; after a failure a later
// call tries again.
void GDBStmt::Unbind() {
  if (columns_bound_) {
    const SQLRETURN rc = api_.FreeStmt(stmt_, SQL_UNBIND);
    if (!SQL_SUCCEEDED(rc)) Fail("SQLFreeStmt(SQL_UNBIND)", rc);
    columns_bound_ = false;
    text_columns_.clear();
  }
  if (parameters_bound_) {
    const SQLRETURN rc = api_.FreeStmt(stmt_, SQL_RESET_PARAMS);
    if (!SQL_SUCCEEDED(rc)) Fail("SQLFreeStmt(SQL_RESET_PARAMS)", rc);
    parameters_bound_ = false;
    data_at_exec_pending_ = false;
    ForgetBindings();
  }
}

// Frees the converted texts that parameters may be bound to, so the driver must have let go of
// them first, as Unbind ensures with SQL_RESET_PARAMS.
void GDBStmt::ForgetBindings() {
  gathered_.clear();
  gathering_ = false;
  at_exec_names_.clear();
  at_exec_indicators_.clear();
  text_parameters_.clear();
}

void GDBStmt::Cancel() {
  TraceScope scope("GDBStmt::Cancel",
                   [&] { return GStr::Format("hdbc=%lX, hstmt=%lX", Address(dbc_), Address(stmt_)); });
  // Before the cancel: the interrupted call may fail at once, and its error
  // must know that it was ours (D035, not a timeout).
  cancel_sent_.store(true);
  // Read once, so both cancels reach the same handle even if the statement switches handles in
  // between. The atomic copy is used because stmt_ itself belongs to the statement's thread.
  const SQLHSTMT target = cancel_target_.load();
  api_.Cancel(target);
  if (dialect_->cancel_twice) api_.Cancel(target);
}

void GDBStmt::HandleDependencies(int32_t rows) {
  if (sql_.IsEmpty()) return;
  // A count of 0 or below adds nothing, but the dependency tracking still runs. The connection
  // gets each count, the tracking the running total: calls with 3 and then 2 add 3 and 2 as work
  // and report 3 and then 5.
  if (rows > 0) {
    rows_ += rows;
    conn_.AddWork(0, rows);
  }
  thread_.HandleSQLDependencies(sql_.Left(sql_length_), rows_);
}
