// The GDBConn calls that run statements on their connection: reading the
// server's id of the connection, and the deadlock priority. They live with
// the statements they run.
#include <memory>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/dialect/deadlock_priority.h"
#include "engine/db/dialect/sql_dialect.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

constexpr int kEngineDeadlockMode = 2;

}  // namespace

int32_t GDBConn::GetConnectionID() {
  // Zero stands for "not known", so after a failed query or a NULL answer the next call asks the
  // server again.
  if (server_connection_id_ != 0) return server_connection_id_;
  GetDBMSName();  // the dialect is known once connected
  const char* query = GetContext()->GetDialect().connection_id_query;
  if (query == nullptr) return 0;
  try {
    GDBStmt stmt(*this);
    stmt.ExecDirect(GStr(query), kEngineDeadlockMode);
    SQLINTEGER id = 0;
    SQLLEN indicator = 0;
    stmt.BindCol(1, SQL_C_SLONG, &id, sizeof id, &indicator);
    if (stmt.Fetch() && indicator != SQL_NULL_DATA) server_connection_id_ = id;
  } catch (GSQLExc* raised) {
    // Exceptions are thrown as pointers, so the handler has to take ownership to free them. The
    // failure goes no further; the caller just gets 0.
    std::unique_ptr<GSQLExc> owned(raised);
  }
  // The statement was destroyed with the block above, so its handle is gone before the rollback.
  // This runs after a failed query too, so that the lookup leaves no transaction open on the
  // connection.
  try {
    Transact(kRollback);
  } catch (GSQLExc* raised) {
    std::unique_ptr<GSQLExc> owned(raised);
  }
  return server_connection_id_;
}

void GDBConn::SetDeadlockPriority(const GStr& priority) {
  TraceScope scope("GDBConn::SetDeadlockPriority", [&] { return GStr::Format("priority='%s'", priority.c_str()); });
  // The value goes into the SET statement below as plain text, without quotes, so this check must
  // stay ahead of it.
  if (!IsValidDeadlockPriority(priority)) {
    GLog::AppendError(GStr::Format("GDBConn::SetDeadlockPriority: refused the deadlock priority '%.64s' (LOW, "
                                   "NORMAL, HIGH or a number from -10 to 10)",
                                   priority.c_str()));
    return;
  }
  GetDBMSName();
  // Other databases ignore a valid priority silently, while an invalid one has been logged above
  // whatever the database.
  if (!GetContext()->GetDialect().sql_server) return;
  try {
    GDBStmt stmt(*this);
    stmt.ExecDirect(GStr::Format("SET DEADLOCK_PRIORITY %s", priority.c_str()), kEngineDeadlockMode);
  } catch (GSQLExc* raised) {
    std::unique_ptr<GSQLExc> owned(raised);
  }
}
