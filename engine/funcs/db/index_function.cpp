// db_indexes: the indexes of a table as the driver's statistics list them,
// by name, or as records with their columns.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <sqlext.h>

#include "engine/db/statement/gdbstmt.h"
#include "engine/funcs/db/db_handlers.h"
#include "engine/funcs/db/db_steps.h"

namespace dbfuncs {

namespace {

// One row of SQLStatistics, bound once.
struct StatisticsRow {
  SQLINTEGER non_unique = 0;
  char index_name[256] = {};
  SQLINTEGER type = 0;
  SQLINTEGER position = 0;
  char column_name[256] = {};
  // Room for the one letter 'A' or 'D' and its terminator.
  char order[2] = {};
  char filter[512] = {};
  SQLLEN lengths[7] = {};

  // The numbers are the column positions ODBC defines for SQLStatistics; those not needed are left
  // unbound. The statement keeps the addresses of these members, so the object must stay in place
  // as long as rows are fetched.
  void Bind(GDBStmt& stmt) {
    stmt.BindCol(4, SQL_C_SLONG, &non_unique, 0, &lengths[0]);
    stmt.BindCol(6, SQL_C_CHAR, index_name, sizeof index_name, &lengths[1]);
    stmt.BindCol(7, SQL_C_SLONG, &type, 0, &lengths[2]);
    stmt.BindCol(8, SQL_C_SLONG, &position, 0, &lengths[3]);
    stmt.BindCol(9, SQL_C_CHAR, column_name, sizeof column_name, &lengths[4]);
    stmt.BindCol(10, SQL_C_CHAR, order, sizeof order, &lengths[5]);
    stmt.BindCol(13, SQL_C_CHAR, filter, sizeof filter, &lengths[6]);
  }
  // A NULL filter gives SQL_NULL_DATA, which is negative, so a test for more than 0 rules out both
  // NULL and empty text.
  SQLLEN FilterLength() const { return lengths[6]; }
};

const char* IndexTypeName(SQLINTEGER type) {
  switch (type) {
    case SQL_INDEX_CLUSTERED: return "clustered";
    case SQL_INDEX_HASHED: return "hashed";
    case SQL_INDEX_OTHER: return "other";
    default: return "unknown";
  }
}

// The detailed form: one record per index, its columns gathered until the
// next index starts.
class IndexRecords {
 public:
  explicit IndexRecords(ZenItem& result) : result_(result) {}

  // Closes the index before it first, which is how a record gets stored without knowing in advance
  // how many columns it has.
  void Start(const StatisticsRow& row) {
    Finish();
    name_ = row.index_name;
    record_.SetList();
    Append(record_, ZenItem(row.index_name), "index_name");
    // The driver reports non-uniqueness, so 0 becomes true here.
    Append(record_, ZenItem(row.non_unique == 0), "unique");
    Append(record_, ZenItem(IndexTypeName(row.type)), "type");
    if (row.FilterLength() > 0) Append(record_, ZenItem(row.filter), "filter");
    columns_.SetList();
    open_ = true;
  }
  void AddColumn(const StatisticsRow& row) {
    // Column rows that arrive before any index was started have no record to join.
    if (!open_) return;
    ZenItem column;
    column.SetList();
    Append(column, ZenItem(row.column_name), "column_name");
    // Only 'D' means descending; any other value is listed as ASC.
    Append(column, ZenItem(row.order[0] == 'D' ? "DESC" : "ASC"), "order");
    Append(columns_, column);
  }
  // Moves the gathered columns into the record and the record into the result under the index
  // name. Calling it with nothing open does nothing, so both Start and the end of the row loop may
  // call it freely.
  void Finish() {
    if (!open_) return;
    Append(record_, columns_, "columns");
    Append(result_, record_, name_.c_str());
    record_ = ZenItem();
    columns_ = ZenItem();
    open_ = false;
  }

 private:
  ZenItem& result_;
  ZenItem record_;
  ZenItem columns_;
  GStr name_;
  bool open_ = false;
};

}  // namespace

bool DbIndexes(ZenItem& result, const PositionalArguments& arguments) {
  ResetToList(result);
  const refptr<GDBTable> table = FindTable("db_indexes", GStr(arguments[0].GetString()));
  const bool detailed = arguments.Count() == 2 && arguments[1].GetBool();
  GDBStmt stmt(true, GStr(), nullptr, -1);
  // When the statistics call fails, the result is an empty list and not an error.
  if (!stmt.Statistics(table->GetName())) return true;
  StatisticsRow row;
  row.Bind(stmt);
  IndexRecords records(result);
  while (stmt.Fetch()) {
    // This row describes the table itself and has no index name or column.
    if (row.type == SQL_TABLE_STAT) continue;
    // Column positions count from 1 within each index: an index on (a, b) arrives as rows 1 and 2,
    // so only the first opens a record and both add a column. The short form lists the name at the
    // same point, which keeps it from appearing twice.
    const bool starts = row.position == 1;
    if (!detailed) {
      if (starts) Append(result, ZenItem(row.index_name));
      continue;
    }
    if (starts) records.Start(row);
    records.AddColumn(row);
  }
  // No further row starts after the last index, so it has to be stored here or it would be
  // missing.
  records.Finish();
  return true;
}

}  // namespace dbfuncs
