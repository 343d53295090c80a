// db_queryrefs, db_commit, db_rollback, db_errorcount, db_transinfo and
// db_colinfo: the thread's transactions steered and described, and the
// columns of the SQL result scope being iterated.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include "engine/db/connection/gdbconn.h"
#include "engine/db/layer/gdbtransaction.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/db/db_handlers.h"
#include "engine/funcs/db/db_steps.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/values/scopes/result_set_scope.h"

namespace dbfuncs {

namespace {

// Answers script calls from the state of the current thread or request, and keeps none of its own.
// Without a thread the transaction handlers fall back to a plain answer: false, -1, an empty list
// or a reset item. DbColInfo instead throws when no SQL result scope is active. The handlers
// return true even when the operation failed, so the outcome is found in `result`. DbTransInfo
// builds its list from TransactionRecord, one named list for each transaction.
ZenItem Number(double value) { return ZenItem(value, 0); }

ZenItem DateOf(int64_t seconds) {
  GDateTime date;
  date.SetTime(seconds);
  return ZenItem(date);
}

ZenItem TransactionRecord(const GDBTransaction& transaction) {
  ZenItem record;
  record.SetList();
  GDBContext& context = transaction.GetDBContext();
  Append(record, ZenItem(context.GetLabel().c_str()), "dbcontext");
  // Without a connection string the member is left out, not set empty, so later members move up
  // one place; read them by name.
  if (!context.GetConnectionString().IsEmpty()) {
    Append(record, ZenItem(context.GetSecrets().Apply(context.GetConnectionString()).c_str()), "connstring");
  }
  Append(record, Number(transaction.GetErrorCount()), "errcount");
  // A transaction may have no connection yet; its counters and id then read 0 and "last_use" is an
  // empty item.
  GDBConn* conn = transaction.GetConnection();
  Append(record, Number(conn ? conn->GetStatementCount() : 0), "statement_count");
  Append(record, Number(conn ? conn->GetRowsAffected() : 0), "rows_affected");
  Append(record, Number(transaction.GetQueryTimeout()), "query_timeout");
  // Read when the connection was made: reading it here would end the
  // transaction's work with the read's ROLLBACK.
  Append(record, Number(conn ? conn->GetServerConnectionID() : 0), "connection_id");
  Append(record, DateOf(transaction.GetStartTime()), "started");
  // Zero stands for "not used so far" and gives an empty item instead of a date made from 0.
  Append(record, conn && conn->GetLastUse() != 0 ? DateOf(conn->GetLastUse()) : ZenItem(), "last_use");
  ZenItem dirty;
  dirty.SetList();
  for (const GStr& name : transaction.GetDirtyNames()) Append(dirty, ZenItem(name.c_str()));
  Append(record, dirty, "dirty_list");
  return record;
}

}  // namespace

bool DbQueryRefs(ZenItem& result, const PositionalArguments& arguments) {
  TraceScope trace("db_queryrefs");
  result.Reset();
  GThread* thread = requests::CurrentThread();
  // Copies the analysis into `result`; without a thread `result` stays as Reset left it.
  if (thread) result = *thread->AnalyzeSQLStatement(GStr(arguments[0].GetString()));
  return true;
}

bool DbCommit(ZenItem& result, const PositionalArguments&) {
  TraceScope trace("db_commit");
  GThread* thread = requests::CurrentThread();
  // False covers both a missing thread and a commit that failed; the script cannot tell them
  // apart.
  result.SetBool(thread != nullptr && thread->Commit());
  return true;
}

bool DbRollback(ZenItem& result, const PositionalArguments&) {
  TraceScope trace("db_rollback");
  GThread* thread = requests::CurrentThread();
  result.SetBool(thread != nullptr && thread->Rollback());
  return true;
}

bool DbErrorCount(ZenItem& result, const PositionalArguments&) {
  TraceScope trace("db_errorcount");
  GThread* thread = requests::CurrentThread();
  DBLayerTransaction* transaction = thread ? thread->GetTransaction() : nullptr;
  // -1 means there is no transaction, which keeps it distinct from a transaction with 0 errors.
  result.SetNumber(transaction ? transaction->GetErrorCount() : -1, 0);
  return true;
}

bool DbTransInfo(ZenItem& result, const PositionalArguments&) {
  ResetToList(result);
  GThread* thread = requests::CurrentThread();
  if (!thread) return true;
  for (DBLayerTransaction* transaction : thread->GetTransactions()) {
    // The thread's list is typed by the base class, and a transaction of another kind is skipped,
    // so the result can be shorter than that list.
    if (const auto* ours = dynamic_cast<const GDBTransaction*>(transaction)) Append(result, TransactionRecord(*ours));
  }
  return true;
}

bool DbColInfo(ZenItem& result, const PositionalArguments& arguments) {
  result.Reset();
  const refptr<GHttpRequest> request = requests::CurrentRequest();
  // No request, no SQL scope and a scope of another type all end as null here and share the error
  // below.
  auto* scope = request ? dynamic_cast<ResultSetScope*>(request->FindSQLScope()) : nullptr;
  if (!scope) {
    refptr<GErrMsg> error = CodedError('S', 1, {{"func", "db_colinfo"}});
    error->AddDebugInfo("db_colinfo can only be used within an active ZSQL-tag");
    throw new GTransExc(error.get());
  }
  refptr<ZenItem> info;
  // The argument's type decides, not its look: the number 2 is an index, while the text "2" is
  // searched as a column name. A fraction is cut off, so 2.7 asks for 2.
  if (arguments.Count() == 0) {
    info = scope->GetAllColumnInfo();
  } else if (arguments[0].GetType() == ZEN_NUMBER) {
    info = scope->GetColumnInfo(static_cast<int>(arguments[0].GetNumber()));
  } else {
    info = scope->FindColumnInfo(arguments[0].GetString());
  }
  // A column that is not found raises nothing; `result` stays reset.
  if (info) result = *info;
  return true;
}

}  // namespace dbfuncs
