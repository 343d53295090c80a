// db_tables, db_primarykey, db_foreignkeys, db_columns, db_count_records and
// db_dbms_name: what a database context's catalog and the cached table
// metadata say.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <sqlext.h>


#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/dialect/sql_dialect.h"
#include "engine/db/layer/layer_context.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/db/db_handlers.h"
#include "engine/funcs/db/db_steps.h"
#include "engine/funcs/requests/current_request.h"

namespace dbfuncs {

namespace {

// Holds 128 bytes of a name and the terminator.
constexpr int kNameBuffer = 129;

// A statement of the current transaction, or of one of its own on the
// default context.
GDBStmt CurrentStatement() { return GDBStmt(true, GStr(), nullptr, -1); }

// The columns whose flag `member` is set, by name.
bool ListFlagged(ZenItem& result, const PositionalArguments& arguments, const char* func, bool GDBColumn::*member) {
  // The pointer to member chooses which bool of GDBColumn is tested, so the primary key and
  // foreign key lists share this loop and its column order.
  ResetToList(result);
  const refptr<GDBTable> table = FindTable(func, GStr(arguments[0].GetString()));
  for (int i = 0; i < table->GetColumnCount(); ++i) {
    const GDBColumn& column = *table->GetColumn(i);
    if (column.*member) Append(result, ZenItem(column.name.c_str()));
  }
  return true;
}

ZenItem ColumnRecord(const GDBColumn& column) {
  ZenItem record;
  record.SetList();
  Append(record, ZenItem(column.name.c_str()), "name");
  Append(record, ZenItem(GDBStmt::TypeName(column.sql_type, static_cast<int>(column.size), column.digits).c_str()),
         "type");
  Append(record, ZenItem(static_cast<double>(column.size), 0), "size");
  // Only the exact numeric types get a "decimals" entry; readers of the record must expect it to
  // be absent for the rest.
  if (column.sql_type == SQL_NUMERIC || column.sql_type == SQL_DECIMAL) {
    Append(record, ZenItem(static_cast<double>(column.digits), 0), "decimals");
  }
  // ODBC also has an "unknown" state, which reads as false here just like "no nulls".
  Append(record, ZenItem(column.nullable == SQL_NULLABLE), "nullable");
  Append(record, ZenItem(column.primary_key), "primary_key");
  Append(record, ZenItem(column.identity), "autoincrement");
  Append(record, ZenItem(column.updatable), "updatable");
  Append(record, ZenItem(column.reference.c_str()), "references");
  Append(record, ZenItem(column.default_value.c_str()), "default");
  return record;
}

}  // namespace

bool DbTables(ZenItem& result, const PositionalArguments& arguments) {
  ResetToList(result);
  GStr filter("'TABLE','VIEW'");
  // Without an argument both kinds are listed. With one, only the exact texts TABLE and VIEW are
  // accepted, so nothing else gets between the quotes of the filter; "table" in lower case is
  // refused.
  if (arguments.Count() == 1) {
    const GStr kind(arguments[0].GetString());
    if (kind != "TABLE" && kind != "VIEW") {
      refptr<GErrMsg> error = CodedError('S', 1);
      const GStr debug = GStr::Format("Invalid argument '%.64s' (should be 'TABLE' or 'VIEW').", kind.c_str());
      error->AddDebugInfo(debug.c_str());
      // Thrown before the statement exists, so it is neither counted nor given a "func" by
      // PassingSQLErrors.
      throw new GFuncExc(error.get());
    }
    filter = "'" + kind + "'";
  }
  return PassingSQLErrors("db_tables", nullptr, [&] {
    GDBStmt stmt = CurrentStatement();
    stmt.Tables(filter.c_str());
    char schema[kNameBuffer] = {};
    char name[kNameBuffer] = {};
    SQLLEN schema_length = 0, name_length = 0;
    stmt.BindCol(2, SQL_C_CHAR, schema, sizeof schema, &schema_length);
    stmt.BindCol(3, SQL_C_CHAR, name, sizeof name, &name_length);
    // What counts as a system table depends on the database product, so the dialect of this
    // statement's own connection is asked.
    const SqlDialect& dialect = stmt.GetConnection().GetContext()->GetDialect();
    while (stmt.Fetch()) {
      // For a NULL the driver sets only the indicator and leaves the buffer alone, which could
      // still hold the schema of the previous row.
      const GStr schema_text(schema_length == SQL_NULL_DATA ? "" : schema);
      if (IsSystemTable(dialect, schema_text, GStr(name))) continue;
      Append(result, ZenItem(name));
    }
    return true;
  });
}

bool DbPrimaryKey(ZenItem& result, const PositionalArguments& arguments) {
  return ListFlagged(result, arguments, "db_primarykey", &GDBColumn::primary_key);
}

bool DbForeignKeys(ZenItem& result, const PositionalArguments& arguments) {
  return ListFlagged(result, arguments, "db_foreignkeys", &GDBColumn::foreign_key);
}

// Works from the cached table metadata; the detailed form stores each record under its column
// name, the short form adds unnamed strings.
bool DbColumns(ZenItem& result, const PositionalArguments& arguments) {
  ResetToList(result);
  const refptr<GDBTable> table = FindTable("db_columns", GStr(arguments[0].GetString()));
  const bool detailed = arguments.Count() == 2 && arguments[1].GetBool();
  for (int i = 0; i < table->GetColumnCount(); ++i) {
    const GDBColumn& column = *table->GetColumn(i);
    if (detailed) {
      Append(result, ColumnRecord(column), column.name.c_str());
    } else {
      Append(result, ZenItem(column.name.c_str()));
    }
  }
  return true;
}

bool DbCountRecords(ZenItem& result, const PositionalArguments& arguments) {
  // Stays undefined if the count query returns no row.
  result.Reset();
  const GStr table(arguments[0].GetString());
  const GStr match(arguments.Count() == 2 ? arguments[1].GetString() : "");
  TraceScope trace("db_count_records",
                   [&] { return GStr::Format("table='%.128s', match='%.800s'", table.c_str(), match.c_str()); });
  std::string_view bare = table.view();
  // Both quotes must be there, and the length test keeps a lone quote character from being taken
  // as an opening and a closing one.
  const bool quoted = bare.size() >= 2 && bare.front() == '"' && bare.back() == '"';
  if (quoted) bare = bare.substr(1, bare.size() - 2);
  // Tested on the text without its quotes. For orders and for "orders" in quotes this is true, but
  // only the unquoted form is looked up with FindTable; the quoted one goes into the SQL
  // unchanged. A join gives false.
  const bool one_identifier = IsIdentifier(bare);
  // A plain name is sent as the catalog's quoted name, so that it can only
  // name a table; any other text (a quoted name, a join) is SQL as written,
  // the caller's own.
  const GStr from = one_identifier && !quoted ? FindTable("db_count_records", table)->GetQuotedName() : table;
  GStr sql = "SELECT COUNT(*) FROM " + from;
  if (!match.IsEmpty()) sql += " WHERE " + match;
  // Covers the execution and the fetch, so an SQL error in the caller's condition is counted and
  // leaves with "func" and "table" set.
  PassingSQLErrors("db_count_records", &table, [&] {
    GDBStmt stmt = CurrentStatement();
    stmt.ExecDirect(sql);
    double count = 0;
    SQLLEN indicator = 0;
    // Fetched as a double because that is what SetNumber takes.
    stmt.BindCol(1, SQL_C_DOUBLE, &count, sizeof count, &indicator);
    if (stmt.Fetch()) result.SetNumber(count, 0);
    return true;
  });
  // Records that the current thread's output depends on the table, under the name without quotes.
  // Other texts, such as joins, give no single table name to record. An SQL error skips this step,
  // as it has already been thrown.
  if (one_identifier) {
    if (GThread* thread = requests::CurrentThread()) thread->AddDependency(GStr(bare).c_str(), nullptr, nullptr);
  }
  return true;
}

bool DbDbmsName(ZenItem& result, const PositionalArguments&) {
  result.Reset();
  GGlobal* global = requests::CurrentGlobal();
  const GStr context = CurrentContextName();
  // Looks up the context of the outermost transaction, or the default one through a null name when
  // there is none.
  refptr<DBLayerContext> found =
      global ? global->GetDBContext(context.IsEmpty() ? nullptr : context.c_str(), nullptr, false) : nullptr;
  GDBContext* ours = LayerContext::Of(found.get());
  // A missing global or context gives an empty string rather than an error.
  result.SetString(ours ? ours->GetDBMSName().c_str() : "");
  return true;
}

}  // namespace dbfuncs
