// GSQLScope: the iterating scope over the rows of one SQL statement, the
// scope of the zsql tag and of the database functions that run a statement.
//
// Init runs the statement (on the thread's current transaction or on one of
// its own, as its GDBStmt of the transaction form decides) and describes the
// first result set; with "skip non-generating results", result sets without
// columns (an UPDATE before the SELECT) are stepped over. Each row First and
// Next load becomes one variable per column, named by the base name, then
// (with "use table names", when the table is known) the column's table and
// a dot, then the column name. While the loop has not reached its minimum
// iteration count, a step without a row sets the column variables to undef.
// The start row (1 = the first) skips the rows before it at First.
//
// Table names are read only while the thread generates a cached object whose
// output may be kept: each table then becomes a dependency of that object,
// so the output is regenerated once the table is written. Otherwise they
// stay empty, and the variables carry no table name.
//
// Flush steps over the result sets left and hands the statement's SQL to the
// thread's dependency tracking (written tables dirtied, read ones recorded).
//
// SQLite's driver yields one result set per batch (SQLMoreResults always
// says there is none): further result sets (NextBatch) and an UPDATE followed
// by a SELECT in one text need a database that returns several, such as
// PostgreSQL.
//
// Failures of execution and description are GSQLExc; the scope stays usable
// for Reset and destruction, which never throws. A scope belongs to the
// request thread that made it, like its statement.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/text/gstr.h"
#include "engine/values/scopes/result_set_scope.h"

class GDBStmt;
class GVarNode;

class GSQLScope final : public ResultSetScope {
 public:
  // The scope of a name and alias found on `stack` (as GScope), over a
  // statement in the transaction form: `use_current_transaction`, `context`
  // ("" for the default one), `isolation` (null: the context's) and
  // `query_timeout` in seconds (0 or below: the transaction's, else the
  // context's). `deadlock_mode` below 0 leaves it to the application.
  GSQLScope(const char* name, const char* alias_name, bool strict, bool read_only, ScopeStack* stack,
            bool use_current_transaction, const GStr& context, const char* isolation, int32_t query_timeout,
            int32_t deadlock_mode);
  ~GSQLScope() override;

  // Runs `sql` (leading white space skipped; nothing runs for an empty text)
  // after a Reset, and describes its first result set (see above).
  void Init(const GStr& sql, const GStr& base_name, bool use_table_names, bool skip_non_generating_results);
  bool First() override;
  bool Next() override;
  // Moves to the next result set and describes it; false when there is none.
  bool NextBatch();
  // Steps over the result sets left; with `handle_dependencies` the
  // statement's SQL goes to the thread's dependency tracking. Once per Init.
  void Flush(bool handle_dependencies);
  // Flush (an SQL error dropped), then forgets the columns.
  void Reset();
  // Commits the statement's connection.
  void Commit();

  refptr<ZenItem> GetColumnInfo(int index) override;
  refptr<ZenItem> FindColumnInfo(const char* name) override;
  refptr<ZenItem> GetAllColumnInfo() override;

  // Columns of the current result set; 0 when it has none.
  int GetColumnCount() const { return static_cast<int>(columns_.size()); }
  // Rows the current result set changed when it has no columns, else 0.
  int32_t GetRowsAffected() const { return rows_affected_; }
  // The first row delivered, set before First; 0 after First skipped rows.
  void SetStartRow(int32_t row) { start_row_ = row; }
  int32_t GetStartRow() const { return start_row_; }

 private:
  struct Column {
    GStr name;
    GStr table;  // empty unless read (see above)
    int sql_type = 0;
    int size = 0;
    int digits = 0;
    GStr variable;        // the row variable's name
    GStr plain_variable;  // without the table name: what undef is set to
    bool variable_is_word = false;  // lower-case, no path: the variable can be kept
    // Where the row variable was found last: valid while the scope's
    // variables have that change stamp (no key added or gone; no stamp is
    // shared, so another hash never has it).
    uint64_t kept_stamp = 0;
    GVarNode* kept_node = nullptr;
  };

  void DescribeColumns();
  // SetVariable(column.variable, value, force), straight into the node kept
  // from an earlier row when it is still the variable's.
  void SetColumnVariable(Column& column, ZenItem& value);
  // Fetches a row when `go_on` and loads it into the variables.
  bool LoadRow(bool go_on);

  std::vector<Column> columns_;
  int32_t rows_affected_ = 0;
  int32_t start_row_ = 1;
  GStr base_name_;
  bool use_table_names_ = false;
  int32_t deadlock_mode_;
  bool results_pending_ = false;
  std::unique_ptr<GDBStmt> stmt_;
};
