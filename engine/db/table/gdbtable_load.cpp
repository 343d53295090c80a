// GDBTable::Init: the catalog's columns, keys and foreign keys of the table,
// and the driver's column attributes.
#include <sqlext.h>

#include <memory>

#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdberror.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/db/table/gdbtable.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/values/scopes/scope_errors.h"

namespace {

constexpr uint32_t kMutexWaitMs = 30000;

// A text column of a catalog row: its buffer and indicator.
template <size_t kSize>
struct TextCell {
  char text[kSize] = {};
  SQLLEN indicator = SQL_NULL_DATA;

  // Only the cell's address is handed over and each Fetch fills it, so the cell must stay in place
  // as long as rows are fetched.
  void Bind(GDBStmt& stmt, int column) { stmt.BindCol(column, SQL_C_CHAR, text, kSize, &indicator); }
  // The indicator decides, not the buffer: a NULL value reads as an empty text.
  GStr Get() const { return indicator == SQL_NULL_DATA ? GStr() : GStr(text); }
};

struct ShortCell {
  SQLSMALLINT value = 0;
  SQLLEN indicator = SQL_NULL_DATA;

  void Bind(GDBStmt& stmt, int column) { stmt.BindCol(column, SQL_C_SSHORT, &value, sizeof value, &indicator); }
  bool IsNull() const { return indicator == SQL_NULL_DATA; }
};

struct IntCell {
  SQLINTEGER value = 0;
  SQLLEN indicator = SQL_NULL_DATA;

  void Bind(GDBStmt& stmt, int column) { stmt.BindCol(column, SQL_C_SLONG, &value, sizeof value, &indicator); }
};

// " ON UPDATE CASCADE" and the like; "" for RESTRICT, the default.
GStr RuleText(const char* clause, const ShortCell& rule) {
  // An empty result lets the caller append both rules without a test; any other rule starts with
  // its own space.
  if (rule.IsNull() || rule.value == SQL_RESTRICT) return GStr();
  const char* name;
  switch (rule.value) {
    case SQL_CASCADE: name = "CASCADE"; break;
    case SQL_SET_NULL: name = "SET NULL"; break;
    case SQL_NO_ACTION: name = "NO ACTION"; break;
    case SQL_SET_DEFAULT: name = "SET DEFAULT"; break;
    default: name = "(unknown)"; break;
  }
  return GStr::Format(" %s %s", clause, name);
}

// The catalog rows of a table: those of its exact name (the catalog takes
// the name as a pattern) in the first schema that has it.
class RowFilter {
 public:
  explicit RowFilter(const GStr& table) : table_(table) {}
  // The name is tested first, so rows that only match the pattern cannot fix the schema. If
  // "my_table" also brings rows of "myXtable", those are refused. The first row accepted then sets
  // the schema, and the same table name in another schema is refused from there on.
  bool Accepts(const GStr& schema, const GStr& table) {
    if (table.CompareNoCase(table_.c_str()) != 0) return false;
    // A flag is needed because a NULL schema reads as "", which could not be told from no schema
    // yet.
    if (!schema_seen_) {
      schema_ = schema;
      schema_seen_ = true;
    }
    return schema == schema_;
  }
  const GStr& Schema() const { return schema_; }

 private:
  GStr table_;
  GStr schema_;
  bool schema_seen_ = false;
};

}  // namespace

void GDBTable::Init() {
  TraceScope scope("GDBTable::Init", [&] { return GStr::Format("table='%s'", fields_.name.c_str()); });
  // Held for the whole load, so a second thread waits here and then finds the table loaded.
  GMutex::GLock lock(GetMutex(), kMutexWaitMs);
  if (!lock) RaiseMutexTimeout("dbtable", __LINE__);
  if (fields_.loaded) return;
  // Cleared before the load, so that a table whose load fails does not keep its rank among the
  // wanted ones.
  pending_requests_ = 0;
  try {
    Load();
  } catch (GFatalExc* failure) {
    // A clone is kept because the raised error goes on to the caller, who takes it over. The
    // loaded flag is still 0, so a later Init tries again.
    load_error_.reset(failure->Clone());
    throw;
  }
  // A successful load drops the error of an earlier attempt.
  load_error_.reset();
}

std::unique_ptr<GFatalExc> GDBTable::CopyLoadError() {
  GMutex::GLock lock(GetMutex(), kMutexWaitMs);
  if (!lock) RaiseMutexTimeout("dbtable", __LINE__);
  // Cloned under the mutex, so the caller can throw or delete its copy while another Init replaces
  // the kept one.
  return std::unique_ptr<GFatalExc>(load_error_ ? load_error_->Clone() : nullptr);
}

// Collects the catalog rows in local variables and moves them into the members only when the
// listing has ended, so an error while fetching leaves the table as it was. The three steps after
// it share the one statement and add to the finished columns.
void GDBTable::Load() {
  // Its own transaction, rolled back when the statement goes.
  GDBStmt stmt(false, fields_.context->GetLabel(), nullptr, 0);
  stmt.Columns(fields_.name);
  TextCell<129> schema_cell, table_cell, type_name;
  // Longer than the catalog's usual 128: a cut default would be a wrong one.
  TextCell<1024> column_def;
  TextCell<101> column_name;
  ShortCell data_type, digits, nullable;
  IntCell size;
  // The numbers are the positions in the SQLColumns result: 2 schema, 3 table, 4 column, 5 type, 6
  // type name, 7 size, 9 digits, 11 nullability and 13 default.
  schema_cell.Bind(stmt, 2);
  table_cell.Bind(stmt, 3);
  column_name.Bind(stmt, 4);
  data_type.Bind(stmt, 5);
  type_name.Bind(stmt, 6);
  size.Bind(stmt, 7);
  digits.Bind(stmt, 9);
  nullable.Bind(stmt, 11);
  column_def.Bind(stmt, 13);

  RowFilter filter(fields_.name);
  std::vector<GDBColumn> columns;
  GStr name = fields_.name;
  GStr version_column;
  while (stmt.Fetch()) {
    const GStr table = table_cell.Get();
    if (!filter.Accepts(schema_cell.Get(), table)) continue;
    // Takes the catalog's spelling: a table asked for as "orders" may be listed as "Orders".
    name = table;
    GDBColumn column;
    column.name = column_name.Get();
    // Drops a row that repeats the column just added; only the last one is compared.
    if (!columns.empty() && columns.back().name == column.name) continue;
    TraceLine("Adding table column '%s'", column.name.c_str());
    column.quoted_name = QuoteIdentifier(column.name);
    column.sql_type = VersionTwoType(data_type.value);
    // The target is unsigned, so a negative size such as -1 would turn into a huge number. It
    // becomes 0, which TypeName shows as MAX for the variable-length types.
    column.size = static_cast<SQLULEN>(size.value < 0 ? 0 : size.value);
    // A type without digits has NULL here, and the buffer's value is then not used.
    column.digits = digits.IsNull() ? 0 : digits.value;
    column.nullable = nullable.value;
    // A server row-version column is filled by the server.
    if (type_name.Get().CompareNoCase("timestamp") == 0 && column.sql_type == SQL_BINARY && column.size == 8) {
      // The type name alone would not do, because other databases call a date and time type
      // "timestamp" too. Binary data of 8 bytes singles out the row version.
      column.nullable = SQL_NULLABLE;
    }
    const GStr default_text = column_def.Get();
    // The text "NULL" says no more than a missing default, so the catalog's nullability stands.
    if (!default_text.IsEmpty() && default_text != "NULL") {
      column.default_value = default_text;
      column.nullable = SQL_NULLABLE;  // a value may be left out
    }
    if (column.name.CompareNoCase("_ver") == 0) version_column = column.name;
    columns.push_back(std::move(column));
  }
  TraceLine("SQLColumns returned %d columns", static_cast<int>(columns.size()));
  pending_requests_ = 0;
  // Set before the key steps, which pass this name to the catalog and quote it in a query.
  fields_.name = name;
  fields_.version_column = version_column;
  fields_.primary_key_count = 0;
  // A table without rows in the catalog is still marked loaded below, so it is not looked up again
  // at each request.
  if (!columns.empty()) {
    columns_ = std::move(columns);
    fields_.has_columns = 1;
    // The key calls are given the table name alone, so the chosen schema is needed to sort out
    // their rows.
    ReadKeys(stmt, filter.Schema());
    ReadForeignKeys(stmt, filter.Schema());
    ReadColumnAttributes(stmt);
  }
  fields_.column_count = GetColumnCount();
  fields_.loaded = 1;
  // Comes after every write to the watched fields, including the key count set by ReadKeys.
  SetSanityBackup();
}

void GDBTable::ReadKeys(GDBStmt& stmt, const GStr& schema) {
  TraceLine("Using tablename '%.128s' to get keys...", fields_.name.c_str());
  try {
    // One statement serves all the queries in turn, so each step resets it before its own.
    stmt.Reset();
    stmt.PrimaryKeys(fields_.name);
    TextCell<129> schema_cell;
    TextCell<101> column_name;
    schema_cell.Bind(stmt, 2);
    column_name.Bind(stmt, 4);
    while (stmt.Fetch()) {
      if (schema_cell.Get() != schema) continue;
      const GStr key = column_name.Get();
      TraceLine("Setting field '%s' as primary key", key.c_str());
      // Counts key columns, not keys: a key over two columns gives 2, and GetNextID then returns
      // -1.
      ++fields_.primary_key_count;
      for (GDBColumn& column : columns_) {
        if (column.name.CompareNoCase(key.c_str()) == 0) column.primary_key = true;
      }
    }
  } catch (GSQLExc* raised) {
    std::unique_ptr<GSQLExc> owned(raised);
    // The load goes on after the error is logged, with the key columns that were marked before it.
    GLog::AppendError("SQLPrimaryKeys: " + raised->GetText());
  }
}

void GDBTable::ReadForeignKeys(GDBStmt& stmt, const GStr& schema) {
  try {
    stmt.Reset();
    stmt.ForeignKeys(fields_.name);
    TextCell<129> pk_table, fk_schema, fk_column;
    TextCell<101> pk_column;
    ShortCell update_rule, delete_rule;
    pk_table.Bind(stmt, 3);
    pk_column.Bind(stmt, 4);
    fk_schema.Bind(stmt, 6);
    fk_column.Bind(stmt, 8);
    update_rule.Bind(stmt, 10);
    delete_rule.Bind(stmt, 11);
    while (stmt.Fetch()) {
      // A NULL schema reads as "" both here and in the column listing, so databases without
      // schemas still match.
      if (fk_schema.Get() != schema) continue;
      const GStr column_name = fk_column.Get();
      TraceLine("Setting field %s as foreign key referencing %s ( %s )", column_name.c_str(), pk_table.Get().c_str(),
                pk_column.Get().c_str());
      for (GDBColumn& column : columns_) {
        if (column.name.CompareNoCase(column_name.c_str()) != 0) continue;
        column.foreign_key = true;
        // A column that belongs to several foreign keys ends up with the reference of the last row
        // fetched.
        column.reference = GStr::Format("REFERENCES %s ( %s )", pk_table.Get().c_str(), pk_column.Get().c_str()) +
                           RuleText("ON UPDATE", update_rule) + RuleText("ON DELETE", delete_rule);
      }
    }
  } catch (GSQLExc* raised) {
    // Foreign keys are optional knowledge.
    std::unique_ptr<GSQLExc> owned(raised);
  }
}

// Runs a query that returns no rows but still has a result description, and asks the driver about
// each of its columns.
void GDBTable::ReadColumnAttributes(GDBStmt& stmt) {
  try {
    stmt.Reset();
    // Without the right to read the table the columns stay as the catalog
    // gave them.
    if (stmt.ExecDirect("SELECT * FROM " + QuoteIdentifier(fields_.name) + " WHERE 1 = 2", 2, "42501") != SQL_SUCCESS) {
      return;
    }
    // ODBC numbers result columns from 1 and the vector starts at 0. The pairing relies on SELECT
    // * giving the columns in the order of the catalog rows.
    for (int number = 1; number <= GetColumnCount(); ++number) {
      GDBColumn& column = columns_[static_cast<size_t>(number - 1)];
      TraceLine("Getting SQLColAttributes for column %d", number);
      // Autoincrement first: psqlODBC, asked about updatability before a
      // question that makes it parse the statement, answers read-only.
      if (stmt.ColAttributeNumber(number, SQL_COLUMN_AUTO_INCREMENT, "SQLColAttributes(SQL_COLUMN_AUTO_INCREMENT)")) {
        TraceLine("Setting field '%s' as autoincrement", column.name.c_str());
        column.identity = true;
      }
      if (stmt.ColAttributeNumber(number, SQL_COLUMN_UPDATABLE, "SQLColAttributes(SQL_COLUMN_UPDATABLE)") ==
          SQL_ATTR_READONLY) {
        TraceLine("Setting field '%s' as non-updatable", column.name.c_str());
        column.updatable = false;
      }
    }
  } catch (GSQLExc* raised) {
    // Columns not reached before the error keep their defaults: no identity, and updatable.
    std::unique_ptr<GSQLExc> owned(raised);
  }
  stmt.Reset();
}
