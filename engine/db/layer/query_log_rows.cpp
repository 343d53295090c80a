/*
 * Stores chains of slow statements through one prepared INSERT, deletes old rows by time stamp,
 * and hands slow statements to the query log. Write takes its column descriptions from the table
 * directory and gives up without an initialised table, while Purge can do without one. Each of the
 * two commits its own work.
 */
#include "engine/db/layer/query_log_rows.h"

#include "engine/core/dblog/query_log_node.h"
#include "engine/db/connection/gdbconn.h"
#include "engine/db/layer/layer_context.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

constexpr const char* kInsert =
    "INSERT INTO \"querylog\" ( \"tstamp\", \"duration\", \"query\", \"location\", \"req_started\")\n"
    "VALUES( ?, ?, ?, ?, ? )";
constexpr const char* kPurge = "DELETE FROM \"querylog\" WHERE \"tstamp\" < ?";

// The purge's parameter: the table's own column, else a time stamp.
DBColumnDescription TimeStampColumn(LayerTable* table) {
  if (table) {
    if (const GDBColumn* column = table->Get().FindColumn("tstamp")) return *column;
  }
  DBColumnDescription column;
  column.name = "tstamp";
  column.sql_type = SQL_TYPE_TIMESTAMP;
  // Room for a time stamp with three decimals, such as "2001-02-03 04:05:06.789": 10 characters of
  // date, a space and 12 of time make 23.
  column.size = 23;
  column.digits = 3;
  column.nullable = SQL_NULLABLE;
  return column;
}

// Serves the next parameter that waits for data, so Write has to call it in the order of the
// placeholders: 1, 3, 4, 5. Number 2, the duration, is bound to a variable and is not asked for.
void SendText(GDBStmt& stmt, const GStr& text, bool empty_is_null) {
  stmt.ParamData();
  if (empty_is_null && text.IsEmpty()) {
    stmt.PutData(nullptr, SQL_NULL_DATA);
  } else {
    stmt.PutData(text.c_str(), SQL_NTS);
  }
}

}  // namespace

void QueryLogRows::Write(const QueryLogNode& first, const std::function<bool()>& out_of_time, int64_t& written) {
  TraceScope scope("DBQueryLog::FlushNodes");
  const refptr<DBLayerTable> found = tables_ ? tables_("querylog") : nullptr;
  auto* table = dynamic_cast<LayerTable*>(found.get());
  // Leaves written unchanged, which tells the caller that no row was stored.
  if (table == nullptr || !table->IsInitialized(true)) return;
  GDBTable& columns = table->Get();

  GDBStmt insert(false, GStr(), nullptr, 0);
  insert.Prepare(GStr(kInsert));
  int32_t duration = 0;
  insert.BindParameterAtExec(1, SQL_C_CHAR, columns.FindColumn("tstamp"));
  insert.BindParameter(2, SQL_C_SLONG, &duration, columns.FindColumn("duration"));
  insert.BindParameterAtExec(3, SQL_C_CHAR, columns.FindColumn("query"));
  insert.BindParameterAtExec(4, SQL_C_CHAR, columns.FindColumn("location"));
  insert.BindParameterAtExec(5, SQL_C_CHAR, columns.FindColumn("req_started"));
  int32_t count = 0;
  int64_t executed = 0;
  // The time is checked before each row, the first included, so a run may store only the front of
  // the chain. What was executed until then is still committed below.
  for (const QueryLogNode* node = &first; node != nullptr && !out_of_time(); node = node->next.get()) {
    duration = node->duration;
    const SQLRETURN rc = insert.Execute();
    G_ASSERT(rc == SQL_NEED_DATA, "querylog");
    SendText(insert, node->time_stamp, false);
    SendText(insert, node->query, false);
    SendText(insert, node->location, false);
    SendText(insert, node->request_start, true);
    insert.ParamData();
    // The row counts reported by the database serve the dependencies and the trace; the caller's
    // total comes from executed, which counts the Execute calls.
    count += static_cast<int32_t>(insert.RowCount());
    ++executed;
  }
  insert.HandleDependencies(count);
  insert.GetConnection().Transact(GDBConn::kCommit);
  // Added only after the commit, so a run that raises earlier reports none of its rows as written.
  written += executed;
  TraceLine("Flushed %d query log rows to database", count);
}

void QueryLogRows::Purge(const GStr& cut_off) {
  const refptr<DBLayerTable> found = tables_ ? tables_("querylog") : nullptr;
  auto* table = dynamic_cast<LayerTable*>(found.get());
  GDBStmt purge(false, GStr(), nullptr, 0);
  const DBColumnDescription column = TimeStampColumn(table);
  purge.BindParameter(1, SQL_C_CHAR, const_cast<char*>(cut_off.c_str()), &column);
  // The comparison is strict: a row stamped exactly at the cut-off stays.
  purge.ExecDirect(GStr(kPurge));
  purge.HandleDependencies(static_cast<int32_t>(purge.RowCount()));
  purge.GetConnection().Transact(GDBConn::kCommit);
}

void QueryLogSink::AddNode(const GStr& time_stamp, int32_t duration_ms, const GStr& query, const GStr& location,
                           const GStr& request_start) {
  // The shared pointer keeps the log alive during the call, even if its owner lets go of it
  // meanwhile.
  if (std::shared_ptr<DBQueryLog> log = log_()) log->AddNode(time_stamp, duration_ms, query, location, request_start);
}
