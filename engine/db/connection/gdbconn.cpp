/*
 * Runs one ODBC connection from its first use to its release. Callers reach the driver through
 * GetHandle, which runs Init while there is no handle and marks the transaction active. Transact
 * uses that mark and the counts from AddWork to decide whether the server must be told anything.
 * Failures set the broken flag where the session can no longer be relied on, and they leave as
 * exceptions thrown by pointer, which the catcher must delete. The context supplies the driver
 * interface, the login data, the dialect and the secrets to mask.
 */
#include "engine/db/connection/gdbconn.h"

#include <string.h>

#include <memory>

#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdbenv.h"
#include "engine/db/connection/gdberror.h"
#include "engine/db/dialect/isolation_levels.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/application_hooks.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/password_items.h"
#include "platform/text/process_locale.h"
#include "platform/time/clock.h"

namespace {

constexpr SQLULEN kLoginTimeoutSeconds = 30;
// Long enough for any answer that fits the 1024 bytes the engine accepts.
constexpr SQLSMALLINT kInfoBufferSize = 1025;
constexpr SQLSMALLINT kConnectionOutputSize = 1024;

void Trace(const GStr& line) {
  if (Tracer().Active()) Tracer().WriteLine(line);
}

unsigned long Address(const void* pointer) { return reinterpret_cast<unsigned long>(pointer); }

// ODBC takes integer attribute values in its pointer argument, so the number itself travels as the
// pointer and is never dereferenced.
SQLPOINTER Number(SQLULEN value) { return reinterpret_cast<SQLPOINTER>(value); }

// NUL-terminated text for an ODBC call, or null for an empty one.
SQLCHAR* TextOrNull(const GStr& text) {
  // The pointer is borrowed from `text` and must not outlive it. The cast only satisfies ODBC's
  // non-const parameter type.
  return text.IsEmpty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

const char* YesNo(bool value) { return value ? "true" : "false"; }

// The constructor needs a driver interface for kept_statements_ before its body has checked the
// context, so a null context must still yield one here.
odbc::Api& ApiOf(GDBContext* context) { return context ? context->GetEnv().Api() : odbc::UnixOdbc(); }

}  // namespace

GDBConn::GDBConn(GDBContext* context) : context_(context), kept_statements_(ApiOf(context)) {
  TraceScope scope("GDBConn::GDBConn", [&] { return GStr::Format("this = %lX", Address(this)); });
  if (context_ == nullptr || !context_->IsValid()) {
    broken_ = true;
    refptr<GErrMsg> error = new GErrMsg('D', 15);
    error->SetAttr("context", context_ ? context_->GetLabel() : GStr());
    throw new GFatalExc(error);
  }
}

GDBConn::~GDBConn() {
  TraceScope scope("GDBConn::~GDBConn");
  Trace(GStr::Format("this = %lX, hdbc = %lX, _conn = %s, _last_use = %ld, _tr_act = %s, _broken = %s",
                     Address(this), Address(handle_), YesNo(connected_), static_cast<long>(last_use_),
                     YesNo(transaction_active_), YesNo(broken_)));
  // Without a handle there is nothing to roll back or free, and the context is not touched.
  if (handle_ == SQL_NULL_HDBC) return;
  GDBEnv& env = context_->GetEnv();
  // SQLDisconnect releases the statements of a connection itself, so freeing the kept ones
  // afterwards would use dead handles.
  kept_statements_.FreeAll();
  try {
    if (connected_) {
      // ROLLBACK passes Transact's early return for broken connections, so it is attempted on
      // those too. An exception must not leave the destructor, hence the handlers below.
      Transact(kRollback);
      Trace("SQLDisconnect");
      env.LogError("SQLDisconnect", env.Api().Disconnect(handle_), handle_, SQL_NULL_HSTMT, &context_->GetSecrets());
    }
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    GLog::AppendError("GDBConn::~GDBConn() caught an exception !");
  } catch (...) {
    GLog::AppendError("GDBConn::~GDBConn() caught an exception !");
  }
  // A handle whose connect failed is freed too: keeping it would leak one
  // handle per failed attempt.
  Trace("SQLFreeConnect");
  env.LogError("SQLFreeConnect", env.Api().FreeHandle(SQL_HANDLE_DBC, handle_), SQL_NULL_HDBC, SQL_NULL_HSTMT);
}

void GDBConn::Init() {
  // This also stops recursion: ReadDBMSInfo below comes back through GetHandle, which finds the
  // handle already set.
  if (handle_ != SQL_NULL_HDBC) return;
  TraceScope scope("GDBConn::Init", [&] { return GStr::Format("this = %lX", Address(this)); });
  GDBEnv& env = context_->GetEnv();
  Trace("SQLAllocConnect");
  const SQLRETURN rc = env.Api().AllocHandle(SQL_HANDLE_DBC, env.GetHandle(), &handle_);
  if (!SQL_SUCCEEDED(rc)) {
    // With the handle null again, a later GetHandle makes a fresh attempt, and the destructor has
    // nothing to free.
    handle_ = SQL_NULL_HDBC;
    broken_ = true;
    throw new GSQLExc(new GDBError("SQLAllocConnect", rc, *this));
  }
  if (rc == SQL_SUCCESS_WITH_INFO) env.LogError("SQLAllocConnect", rc, SQL_NULL_HDBC, SQL_NULL_HSTMT);
  // The login timeout has an effect only when set before the connect call.
  env.Api().SetConnectAttr(handle_, SQL_ATTR_LOGIN_TIMEOUT, Number(kLoginTimeoutSeconds), 0);
  Connect();
  // Set before the remaining setup, so that the destructor disconnects even when a later step
  // throws.
  connected_ = true;
  broken_ = false;
  // Must come before RunSessionSetup, because ReadDBMSInfo also selects the dialect whose setup
  // statement is run there.
  if (context_->GetDBMSName().IsEmpty()) context_->ReadDBMSInfo(*this);
  // Runs before autocommit goes off. PostgreSQL undoes a SET made inside a transaction when that
  // transaction is rolled back, which would lose the session's code page.
  RunSessionSetup();
  Trace("SQLSetConnectOption");
  env.LogError("SQLSetConnectOption",
               env.Api().SetConnectAttr(handle_, SQL_ATTR_AUTOCOMMIT, Number(SQL_AUTOCOMMIT_OFF), 0), handle_,
               SQL_NULL_HSTMT, &context_->GetSecrets());
  // Learning the DBMS name went through GetHandle: nothing is open yet.
  transaction_active_ = false;
  statement_count_ = 0;
  rows_affected_ = 0;
}

void GDBConn::Connect() {
  GDBEnv& env = context_->GetEnv();
  const SecretMask& secrets = context_->GetSecrets();
  const GStr& connection_string = context_->GetConnectionString();
  if (!connection_string.IsEmpty()) {
    Trace("SQLDriverConnect");
    SQLCHAR completed[kConnectionOutputSize];
    SQLSMALLINT completed_length = 0;
    SQLRETURN rc;
    {
      const platform::ProcessLocaleChange drivers_may_change_the_locale;
      // SQL_DRIVER_NOPROMPT makes the driver fail instead of asking for missing login data. A
      // completed string too long for the buffer is cut and gives SQL_SUCCESS_WITH_INFO, which
      // still counts as connected.
      rc = env.Api().DriverConnect(handle_, nullptr,
                                   reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection_string.c_str())), SQL_NTS,
                                   completed, kConnectionOutputSize, &completed_length, SQL_DRIVER_NOPROMPT);
    }
    // The completed string repeats the password: it stays in this buffer only.
    explicit_bzero(completed, sizeof completed);
    Trace(GStr::Format("SQLDriverConnect returned %d", rc));
    if (!SQL_SUCCEEDED(rc)) ThrowConnectFailure("SQLDriverConnect", rc, GStr("(connection string hidden)"));
    env.LogError("SQLDriverConnect", rc, handle_, SQL_NULL_HSTMT, &secrets);
    return;
  }
  Trace("SQLConnect");
  SQLRETURN rc;
  {
    const platform::ProcessLocaleChange drivers_may_change_the_locale;
    rc = env.Api().Connect(handle_, TextOrNull(context_->GetSource()), SQL_NTS, TextOrNull(context_->GetUser()),
                           SQL_NTS, TextOrNull(context_->GetPassword()), SQL_NTS);
  }
  Trace(GStr::Format("SQLConnect returned %d", rc));
  if (!SQL_SUCCEEDED(rc)) {
    ThrowConnectFailure("SQLConnect", rc, context_->GetSource().IsEmpty() ? GStr("<default>") : context_->GetSource());
  }
  env.LogError("SQLConnect", rc, handle_, SQL_NULL_HSTMT, &secrets);
}

void GDBConn::RunSessionSetup() {
  const char* setup = context_->GetDialect().session_setup;
  if (setup == nullptr) return;
  GDBEnv& env = context_->GetEnv();
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  // Uses handle_ directly rather than GetHandle, so the setup neither stamps the last use nor
  // marks a transaction active.
  SQLRETURN rc = env.Api().AllocHandle(SQL_HANDLE_STMT, handle_, &stmt);
  if (SQL_SUCCEEDED(rc)) {
    Trace(GStr::Format("Session setup: %s", setup));
    rc = env.Api().ExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(setup)), SQL_NTS);
  }
  if (!SQL_SUCCEEDED(rc)) {
    // Text would reach the database in the wrong code page.
    broken_ = true;
    // The error record is built while the statement still exists, since ODBC diagnostics disappear
    // with their handle. The statement is freed before the throw because nothing else owns it.
    refptr<GDBError> error = new GDBError("SQLExecDirect", rc, *this, stmt, GStr(setup), false);
    if (stmt != SQL_NULL_HSTMT) env.Api().FreeHandle(SQL_HANDLE_STMT, stmt);
    throw new GSQLExc(error.get());
  }
  env.LogError("SQLExecDirect", rc, handle_, stmt, &context_->GetSecrets());
  env.Api().FreeHandle(SQL_HANDLE_STMT, stmt);
}

void GDBConn::ThrowConnectFailure(const char* operation, SQLRETURN rc, const GStr& source) {
  broken_ = true;
  // The record takes the driver's diagnostics from this connection, while the D020 message carries
  // the source. handle_ stays allocated here and is freed by the destructor.
  refptr<GDBError> record = new GDBError(operation, rc, *this);
  refptr<GErrMsg> error = new GErrMsg('D', 20);
  // A data source can itself contain password items, so it is masked even though it is not the
  // connection string.
  error->SetAttr("source", MaskPasswordItems(source));
  throw new GSQLExc(record, error);
}

SQLHDBC GDBConn::GetHandle() {
  if (handle_ == SQL_NULL_HDBC) Init();
  last_use_ = platform::CurrentClock().NowSeconds();
  if (ApplicationHooks* application = Application()) application->SetCurrentTime(last_use_);
  // Set for any use, because what the caller does with the handle is unknown here. Even a plain
  // SQLGetInfo therefore makes the next Transact go to the server.
  transaction_active_ = true;
  return handle_;
}

void GDBConn::AddWork(int32_t statements, int32_t rows) {
  statement_count_ += statements;
  rows_affected_ += rows;
  // AddWork(0, 0) also marks the transaction active, so a statement that changed no rows is still
  // ended by the next Transact.
  transaction_active_ = true;
}

void GDBConn::Transact(int type) {
  if (handle_ == SQL_NULL_HDBC) return;
  // All three must be idle to skip the call. The counts matter on their own because the flag is
  // cleared below even when the server was not told or the call failed.
  if (!transaction_active_ && statement_count_ == 0 && rows_affected_ == 0) return;
  TraceScope scope("GDBConn::Transact", [&] { return GStr(type == kCommit ? "COMMIT" : "ROLLBACK"); });
  Trace(GStr::Format("statement count = %d, rows_affected = %d", statement_count_, rows_affected_));
  if (broken_ && type == kCommit) {
    // Only the flag is cleared. With a statement count of 3, a following ROLLBACK still passes the
    // check above and is sent.
    transaction_active_ = false;
    Trace(GStr::Format("The connection %lX is broken, returning early.", Address(this)));
    return;
  }
  transaction_active_ = false;
  Trace("SQLTransact");
  GDBEnv& env = context_->GetEnv();
  // Any type other than kCommit is sent as a rollback.
  const SQLRETURN rc = env.Api().EndTran(SQL_HANDLE_DBC, handle_, type == kCommit ? SQL_COMMIT : SQL_ROLLBACK);
  if (!SQL_SUCCEEDED(rc)) {
    // The counts are left as they are, so counted work still lets a later rollback, including the
    // destructor's, reach the server.
    broken_ = true;
    throw new GSQLExc(new GDBError("SQLTransact", rc, *this));
  }
  env.LogError("SQLTransact", rc, handle_, SQL_NULL_HSTMT, &context_->GetSecrets());
  statement_count_ = 0;
  rows_affected_ = 0;
}

GStr GDBConn::GetInfoString(SQLUSMALLINT type) {
  SQLHDBC handle = GetHandle();
  char buffer[kInfoBufferSize] = {};
  SQLSMALLINT length = 0;
  const SQLRETURN rc = context_->GetEnv().Api().GetInfo(handle, type, buffer, kInfoBufferSize, &length);
  if (!SQL_SUCCEEDED(rc)) throw new GSQLExc(new GDBError("SQLGetInfo", rc, *this));
  // The driver reports the full length without the terminating NUL, even when it had to cut the
  // text. A length of 1024 just fits the 1025 bytes; 1025 means the text was cut and raises W003.
  if (length >= kInfoBufferSize) throw new GFatalExc(new GErrMsg('W', 3, nullptr, "GDBConn::GetInfoString"));
  return GStr(buffer);
}

int32_t GDBConn::GetInfoInt(SQLUSMALLINT type) {
  SQLHDBC handle = GetHandle();
  // Starting at 0 keeps the remaining bytes defined for an information type that the driver
  // answers with only 16 bits.
  SQLUINTEGER value = 0;
  const SQLRETURN rc = context_->GetEnv().Api().GetInfo(handle, type, &value, sizeof value, nullptr);
  if (!SQL_SUCCEEDED(rc)) throw new GSQLExc(new GDBError("SQLGetInfo", rc, *this));
  return static_cast<int32_t>(value);
}

int32_t GDBConn::GetIsolation() {
  TraceScope scope("GDBConn::GetIsolation");
  SQLHDBC handle = GetHandle();
  GDBEnv& env = context_->GetEnv();
  SQLUINTEGER level = 0;
  // Asks the driver instead of returning isolation_, which knows only levels set through
  // SetIsolation.
  const SQLRETURN rc = env.Api().GetConnectAttr(handle, SQL_ATTR_TXN_ISOLATION, &level, sizeof level, nullptr);
  env.LogError("SQLGetConnectOption: SQL_TXN_ISOLATION", rc, handle, SQL_NULL_HSTMT, &context_->GetSecrets());
  return SQL_SUCCEEDED(rc) ? static_cast<int32_t>(level) : 0;
}

bool GDBConn::SetIsolation(int32_t level) {
  TraceScope scope("GDBConn::SetIsolation", [&] { return GStr::Format("value=%ld", static_cast<long>(level)); });
  const bool snapshot = level == kIsolationSnapshot;
  // Snapshot is SQL Server's addition to the standard ODBC levels, so it goes through that
  // driver's own attribute.
  const SQLINTEGER attribute = snapshot ? odbc::SQL_COPT_SS_TXN_ISOLATION : SQL_ATTR_TXN_ISOLATION;
  const char* option = snapshot ? "SQL_COPT_SS_TXN_ISOLATION" : "SQL_TXN_ISOLATION";
  SQLHDBC handle = GetHandle();
  GDBEnv& env = context_->GetEnv();
  // ODBC expects open transactions to be ended before the isolation level changes, so callers
  // should finish their work first.
  const SQLRETURN rc = env.Api().SetConnectAttr(handle, attribute, Number(static_cast<SQLULEN>(level)), 0);
  if (!SQL_SUCCEEDED(rc)) {
    throw new GSQLExc(new GDBError(GStr::Format("SQLSetConnectOption(%s)", option), rc, *this));
  }
  env.LogError(GStr::Format("SQLSetConnectOption: %s", option), rc, handle, SQL_NULL_HSTMT, &context_->GetSecrets());
  // Recorded only after success, so GetIsolationSet keeps the previous level when the driver
  // refuses.
  isolation_ = level;
  return true;
}

bool GDBConn::SetIsolation(const char* name) {
  TraceScope scope("GDBConn::SetIsolation", [&] { return GStr::Format("isolation='%s'", name ? name : ""); });
  // The result has three meanings: negative for a name to reject, 0 for no name, and positive for
  // a level to set. A null name gives 0, so `name` is not null in the error branch.
  const int32_t level = context_->FindValidIsolation(name);
  if (level < 0) {
    refptr<GErrMsg> error = new GErrMsg('D', 33);
    error->SetAttr("isolation", name);
    error->SetAttr("context", context_->GetLabel());
    throw new GFatalExc(error);
  }
  return level == 0 || SetIsolation(level);
}

GStr GDBConn::GetDBMSName() {
  // The name stays empty when the driver could not supply it, so the next call asks again.
  if (context_->GetDBMSName().IsEmpty()) context_->ReadDBMSInfo(*this);
  return context_->GetDBMSName();
}

bool GDBConn::IsDead() {
  // Works on handle_ directly: going through GetHandle would connect, refresh the last use and
  // mark a transaction active just for a check.
  if (handle_ == SQL_NULL_HDBC || !connected_) return false;
  SQLUINTEGER dead = SQL_CD_FALSE;
  const SQLRETURN rc =
      context_->GetEnv().Api().GetConnectAttr(handle_, SQL_ATTR_CONNECTION_DEAD, &dead, sizeof dead, nullptr);
  return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}
