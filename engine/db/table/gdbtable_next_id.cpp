// GDBTable::GetNextID: primary-key values counted on in memory after one
// MAX query.
#include <sqlext.h>

#include <memory>

#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdberror.h"
#include "engine/db/statement/db_thread.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/db/table/gdbtable.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/values/scopes/scope_errors.h"

namespace {

constexpr uint32_t kMutexWaitMs = 30000;

}  // namespace

// A 0 also tells GetNextID that the key is not of a type it can count.
double GDBTable::IdLimit(int sql_type) {
  switch (sql_type) {
    case SQL_TINYINT: return 255;
    case SQL_SMALLINT: return 32767;
    case SQL_INTEGER: return 2147483647;
    case SQL_BIGINT: return 9007199254740992.0;  // the last integer a double holds exactly
    case SQL_BIT: return 1;
    default: return 0;
  }
}

double GDBTable::ReadHighestID(const GDBColumn& key) {
  try {
    // In the thread's transaction on the table's context when there is one,
    // so that its own uncommitted rows count.
    const GStr context = fields_.context->GetLabel();
    // The first argument is true only when the thread already has a transaction on this context;
    // otherwise the statement gets one of its own, as in Load.
    GDBStmt stmt(CurrentDBThread().FindTransaction(context) != nullptr, context, nullptr, 0);
    stmt.ExecDirect("SELECT MAX(" + key.quoted_name + ") FROM " + QuoteIdentifier(fields_.name), 2);
    double highest = -1;
    SQLLEN indicator = 0;
    stmt.BindCol(1, SQL_C_DOUBLE, &highest, sizeof highest, &indicator);
    if (!stmt.Fetch()) return -1;
    // MAX over an empty table still returns one row, holding NULL. The 0 returned for it makes the
    // first key 1.
    return indicator == SQL_NULL_DATA ? 0 : highest;
  } catch (GSQLExc* raised) {
    std::unique_ptr<GSQLExc> owned(raised);
    GLog::AppendError("GDBTable::GetNextID(): caught an SQLExc: " + raised->GetText());
    return -1;
  }
}

// The mutex is held from the read to the increment, so two threads of this process cannot get the
// same value.
double GDBTable::GetNextID() {
  TraceScope scope("GDBTable::GetNextID", [&] { return GStr::Format("table='%s'", fields_.name.c_str()); });
  if (fields_.primary_key_count != 1) return -1;
  GMutex::GLock lock(GetMutex(), kMutexWaitMs);
  if (!lock) RaiseMutexTimeout("dbtable", __LINE__);
  // Only the first call, or one after Reinit or ForgetHighestID, reads the table; the others count
  // on in memory.
  if (highest_id_ < 0) {
    const GDBColumn* key = nullptr;
    for (const GDBColumn& column : columns_) {
      if (column.primary_key) key = &column;
    }
    if (key == nullptr) return -1;
    const double limit = IdLimit(key->sql_type);
    if (limit == 0) return -1;
    const double highest = ReadHighestID(*key);
    if (highest < 0) return -1;
    // Both are set only after a successful read, so a failed one is tried again at the next call.
    id_limit_ = limit;
    highest_id_ = highest;
  }
  // Tested before counting, so the limit itself is still handed out: a SQL_TINYINT key at 254
  // gives 255, and the call after that raises D038.
  if (highest_id_ >= id_limit_) {
    refptr<GErrMsg> error = new GErrMsg('D', 38);
    error->SetAttr("table", fields_.name.c_str());
    error->SetAttr("limit", GStr::Format("%.0lf", id_limit_).c_str());
    throw new GFuncExc(error);
  }
  highest_id_ += 1;
  return highest_id_;
}

void GDBTable::ForgetHighestID() {
  GMutex::GLock lock(GetMutex(), kMutexWaitMs);
  if (!lock) RaiseMutexTimeout("dbtable", __LINE__);
  highest_id_ = -1;
}
