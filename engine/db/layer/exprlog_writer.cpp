/*
 * Writes a chain of log nodes through one prepared INSERT. The three numbers are bound once to
 * local variables that each pass refills, while the two texts are streamed after Execute. The
 * calls must keep the parameter order: Execute asks for data, SendText serves parameter 2 and then
 * 4, and a last ParamData completes the row.
 */
#include "engine/db/layer/exprlog_writer.h"

#include <cstdint>

#include "engine/core/exprlog/exprlog_node.h"
#include "engine/db/connection/gdbconn.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/errors/assertion.h"

namespace {

constexpr const char* kInsert =
    "INSERT INTO \"exprlog\" ( \"req_id\", \"source\", \"line\", \"expr\", \"duration\" ) VALUES ( ?, ?, ?, ?, ? )";

DBColumnDescription Column(const char* name, SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits) {
  DBColumnDescription column;
  column.name = name;
  column.sql_type = sql_type;
  column.size = size;
  column.digits = digits;
  column.nullable = SQL_NULLABLE;
  return column;
}

// ParamData moves on to the next parameter that waits for data, so one call serves exactly one of
// them. SQL_NULL_DATA stores NULL for an absent text, which keeps it apart from an empty one.
void SendText(GDBStmt& stmt, bool present, const GStr& text) {
  stmt.ParamData();
  if (present) {
    stmt.PutData(text.c_str(), SQL_NTS);
  } else {
    stmt.PutData(nullptr, SQL_NULL_DATA);
  }
}

}  // namespace

void WriteExprlogRows(const ExprlogNode& first, int& taken) {
  GDBStmt stmt(false, GStr(), nullptr, 0);
  stmt.Prepare(kInsert);
  // The statement reads these three variables at each Execute, so they must stay in place until
  // the loop is done.
  int32_t request = 0;
  int32_t line = 0;
  double duration = 0;
  const DBColumnDescription req_id = Column("req_id", SQL_INTEGER, 10, 0);
  const DBColumnDescription source = Column("source", SQL_LONGVARCHAR, 65535, 0);
  const DBColumnDescription line_column = Column("line", SQL_INTEGER, 10, 0);
  const DBColumnDescription expr = Column("expr", SQL_LONGVARCHAR, 65535, 0);
  const DBColumnDescription duration_column = Column("duration", SQL_DOUBLE, 15, 0);
  stmt.BindParameter(1, SQL_C_SLONG, &request, &req_id);
  stmt.BindParameterAtExec(2, SQL_C_CHAR, &source);
  stmt.BindParameter(3, SQL_C_SLONG, &line, &line_column);
  stmt.BindParameterAtExec(4, SQL_C_CHAR, &expr);
  stmt.BindParameter(5, SQL_C_DOUBLE, &duration, &duration_column);
  int32_t rows = 0;
  for (const ExprlogNode* entry = &first; entry; entry = entry->next.get()) {
    // Counted before the row is executed, so a node whose insert raises counts as taken too.
    ++taken;
    request = entry->request;
    line = entry->line;
    duration = entry->duration;
    const SQLRETURN rc = stmt.Execute();
    G_ASSERT(rc == SQL_NEED_DATA, "exprlog");
    SendText(stmt, entry->has_source, entry->source);
    SendText(stmt, true, entry->expression);
    stmt.ParamData();
    ++rows;
  }
  stmt.HandleDependencies(rows);
  stmt.GetConnection().Transact(GDBConn::kCommit);
}
