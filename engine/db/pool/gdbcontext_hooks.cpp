// The hook SQL of a database context, run on a connection of its pool.
#include <sqlext.h>

#include <vector>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/pool/hook_sql.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/values/host/values_thread.h"

namespace {

// Deadlock victims are retried for hooks too.
constexpr int kHookDeadlockMode = 2;

}  // namespace

// Runs the context's SQL for one hook on a connection already handed out; an unknown kind or an
// empty text does nothing. Values referred to in the text are bound as parameters. Errors pass to
// the caller, which drops the connection.
void GDBContext::RunHookSQL(int kind, GDBConn& conn) {
  const GStr* text = nullptr;
  switch (kind) {
    case kTransInit: text = &GetTransInit(); break;
    case kConnInit: text = &GetConnInit(); break;
    case kConnExit: text = &GetConnExit(); break;
    case kTransExit: text = &GetTransExit(); break;
    default: return;
  }
  if (text->IsEmpty()) return;
  refptr<ValuesRequest> request;
  // Without a values thread the request stays null and the references are bound without one.
  if (ValuesThread* thread = CurrentValuesThread()) request = thread->GetRequest();
  HookSQL hook = BindHookReferences(*text, request.get());
  if (IsBlankSQL(hook.sql)) return;
  GDBStmt stmt(conn);
  std::vector<DBColumnDescription> described(hook.values.size());
  for (size_t i = 0; i < hook.values.size(); ++i) {
    described[i].sql_type = SQL_VARCHAR;
    // ODBC refuses a size of 0 for a VARCHAR parameter, so an empty value is described with size
    // 1.
    described[i].size = hook.values[i].GetLength() > 0 ? static_cast<SQLULEN>(hook.values[i].GetLength()) : 1;
    stmt.BindParameter(static_cast<int>(i) + 1, SQL_C_CHAR, const_cast<char*>(hook.values[i].c_str()), &described[i]);
  }
  stmt.ExecDirect(hook.sql, kHookDeadlockMode);
  // Steps through all results, since an error in a later statement of a batch shows up only when
  // its result is reached.
  while (stmt.MoreResults() == 1) {
  }
}
