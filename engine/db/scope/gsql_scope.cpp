/*
 * Runs one SQL text and turns its rows into scope variables. Init executes it and calls
 * DescribeColumns, which fills columns_; First and Next go through LoadRow, which fetches a row
 * and hands each value to SetColumnVariable. NextBatch describes the following result set into the
 * same columns_. results_pending_ is true from a successful execution until Flush has stepped over
 * the rest, so a statement's dependencies are handed over at most once.
 */
#include "engine/db/scope/gsql_scope.h"

#include <sqlext.h>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/statement/db_thread.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/values/access/variable_access.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"

namespace {

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

GStr WithoutLeadingBlanks(const GStr& sql) {
  size_t start = 0;
  const std::string_view text = sql.view();
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' ||
                                 text[start] == '\r')) {
    ++start;
  }
  return GStr(text.substr(start));
}

}  // namespace

GSQLScope::GSQLScope(const char* name, const char* alias_name, bool strict, bool read_only, ScopeStack* stack,
                     bool use_current_transaction, const GStr& context, const char* isolation,
                     int32_t query_timeout, int32_t deadlock_mode)
    : ResultSetScope(name, alias_name, strict, read_only, stack), deadlock_mode_(deadlock_mode) {
  TraceScope scope("GSQLScope::GSQLScope", [&] { return GStr::Format("scope='%s'", name ? name : ""); });
  stmt_ = std::make_unique<GDBStmt>(use_current_transaction, context, isolation, query_timeout);
}

GSQLScope::~GSQLScope() {
  TraceScope scope("GSQLScope::~GSQLScope");
  // Errors are thrown as pointers, so the handler takes ownership to free them; one leaving a
  // destructor would end the process.
  try {
    Reset();
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> dropped(raised);
  }
}

void GSQLScope::Init(const GStr& sql, const GStr& base_name, bool use_table_names, bool skip_non_generating_results) {
  TraceScope scope("GSQLScope::Init", [&] {
    return GStr::Format("basename='%s', use_tablenames=%s, skip_nongenerating_results=%s", base_name.c_str(),
                        TrueFalse(use_table_names), TrueFalse(skip_non_generating_results));
  });
  // Settles the earlier statement's result sets and dependencies before stmt_ takes a new text,
  // and leaves no columns for the early returns below.
  Reset();
  base_name_ = base_name;
  use_table_names_ = use_table_names;
  const GStr text = WithoutLeadingBlanks(sql);
  if (text.IsEmpty()) return;
  stmt_->ExecKept(text, deadlock_mode_);
  // Set only once ExecKept has returned: if it raises, Flush has nothing to step over.
  results_pending_ = true;
  if (skip_non_generating_results) {
    // For an UPDATE followed by a SELECT, the first result set has 0 columns and is passed; the
    // second ends the loop and is described.
    while (stmt_->NumResultCols() == 0) {
      stmt_->RowCount();
      if (!stmt_->MoreResults()) return;  // no columns, no rows affected
    }
  }
  DescribeColumns();
}

void GSQLScope::DescribeColumns() {
  const int count = stmt_->NumResultCols();
  rows_affected_ = count > 0 ? 0 : static_cast<int32_t>(stmt_->RowCount());
  columns_.assign(static_cast<size_t>(count), Column());
  DBThread& thread = CurrentDBThread();
  const bool read_tables = count > 0 && thread.IsGeneratingCacheable();
  GStr previous_table;
  for (int i = 0; i < count; ++i) {
    Column& column = columns_[static_cast<size_t>(i)];
    const DBColumnDescription description = stmt_->DescribeCol(i + 1);
    column.name = description.name;
    column.sql_type = description.sql_type;
    column.size = static_cast<int>(description.size);
    column.digits = description.digits;
    if (read_tables) {
      column.table = stmt_->ColAttribute(i + 1, SQL_COLUMN_TABLE_NAME);
      // Comparing with the column before saves repeated calls for neighbours: tables a, a, b, a
      // report a, b, a.
      if (!column.table.IsEmpty() && column.table != previous_table) thread.DependOnTable(column.table);
      previous_table = column.table;
    }
    // The base name is joined without a separator: base "q.", table "t" and column "id" give
    // "q.t.id", with "q.id" as the plain name.
    column.plain_variable = base_name_ + column.name;
    column.variable = use_table_names_ && !column.table.IsEmpty()
                          ? base_name_ + column.table + "." + column.name
                          : column.plain_variable;
    column.variable_is_word = zenop::IsLowerWord(column.variable);
  }
}

bool GSQLScope::First() {
  TraceScope scope("GSQLScope::First");
  bool more = GIterScope::First();
  // With start row 3 the countdown goes 2, 1, 0 and fetches twice, so LoadRow fetches the third
  // row. If the rows run out on the way, more turns false and LoadRow takes its path without a
  // row. The count is used up here: a second First skips nothing unless SetStartRow is called
  // again.
  if (start_row_ > 1 && !columns_.empty()) {
    while (more && --start_row_ >= 1) more = stmt_->Fetch() == 1;
  }
  return LoadRow(more);
}

bool GSQLScope::Next() { return LoadRow(GIterScope::Next()); }

bool GSQLScope::LoadRow(bool go_on) {
  if (columns_.empty()) return false;
  if (go_on && stmt_->Fetch() == 1) {
    for (size_t i = 0; i < columns_.size(); ++i) {
      Column& column = columns_[i];
      const refptr<ZenItem> value = stmt_->ReadData(static_cast<int>(i) + 1, column.sql_type, column.digits);
      SetColumnVariable(column, *value);
    }
    return true;
  }
  // Reached when the loop may not go on as well as when the fetch gave no row; the result is false
  // even if undef is set.
  if (GetIteration() <= GetMinimum()) {
    ZenItem undef;
    for (const Column& column : columns_) SetVariable(column.plain_variable.c_str(), &undef, true);
  }
  return false;
}

void GSQLScope::SetColumnVariable(Column& column, ZenItem& value) {
  // Resolving the name as a path costs about 500 instructions a column and
  // row; once the rows add no more keys (from the third), the node found
  // before is still the variable's.
  const ZenHash* variables = Variables();
  if (column.kept_node && variables && variables->GetChangeStamp() == column.kept_stamp) {
    if (ZenItem* holder = column.kept_node->GetItem().get()) {
      const GStr& name = column.kept_node->GetName();
      if (!holder->HasName() || !(holder->GetName() == name)) holder->SetName(&name);
      holder->ShareValue(value.GetValue());
      return;
    }
  }
  // Cleared first, so that an early return or a raise below leaves no stale node for the next row.
  column.kept_node = nullptr;
  SetVariable(column.variable.c_str(), &value, true);
  // An alias sets its target's variables, which this scope does not see.
  if (!column.variable_is_word || GetAliasTarget()) return;
  ZenHash* own = Variables();
  if (!own) return;
  column.kept_node = own->Find(column.variable.view());
  // Read after SetVariable, because a key it adds changes the stamp. If row 1 adds columns a and
  // b, adding b outdates the stamp kept for a, so row 2 resolves a again; with no more keys added,
  // row 3 uses the kept nodes of both.
  column.kept_stamp = own->GetChangeStamp();
}

bool GSQLScope::NextBatch() {
  TraceScope scope("GSQLScope::NextBatch");
  if (stmt_->MoreResults() == 1) {
    TraceLine("Preparing next resultset..");
    DescribeColumns();
    return true;
  }
  TraceLine("No more resultsets");
  // The last description stays in columns_, and results_pending_ stays set so that a later Flush
  // still hands over the dependencies.
  return false;
}

void GSQLScope::Flush(bool handle_dependencies) {
  if (!results_pending_) return;
  TraceScope scope("GSQLScope::Flush");
  int skipped = 0;
  while (stmt_->MoreResults() == 1) {
    stmt_->RowCount();
    ++skipped;
  }
  if (skipped > 0) TraceLine("Skipped %d resultsets", skipped);
  // Cleared whatever handle_dependencies says: after Flush(false), the Flush(true) in Reset
  // returns at once and hands nothing over.
  results_pending_ = false;
  if (handle_dependencies) stmt_->HandleDependencies(0);
}

void GSQLScope::Reset() {
  TraceScope scope("GSQLScope::Reset");
  try {
    Flush(true);
  } catch (GSQLExc* raised) {
    std::unique_ptr<GSQLExc> dropped(raised);
    // When MoreResults raises, the flag is still set; clearing it keeps the next Reset from trying
    // again.
    results_pending_ = false;
  }
  stmt_->Close();
  columns_.clear();
  rows_affected_ = 0;
}

// The commit covers the whole connection, so work of other statements sharing it is committed too.
void GSQLScope::Commit() { stmt_->GetConnection().Transact(GDBConn::kCommit); }

refptr<ZenItem> GSQLScope::GetColumnInfo(int index) {
  if (index < 0 || index >= GetColumnCount()) return nullptr;
  const Column& column = columns_[static_cast<size_t>(index)];
  refptr<ZenItem> info = new ZenItem();
  info->SetList();
  auto add = [&](const char* key, const ZenItem& value) { info->AddToList(&value, key, true); };
  add("table", ZenItem(column.table.c_str()));
  add("name", ZenItem(column.name.c_str()));
  add("type", ZenItem(GDBStmt::TypeName(column.sql_type, column.size, column.digits).c_str()));
  add("size", ZenItem(static_cast<double>(column.size), 0));
  if (column.sql_type == SQL_NUMERIC || column.sql_type == SQL_DECIMAL) {
    add("decimals", ZenItem(static_cast<double>(column.digits), 0));
  }
  return info;
}

refptr<ZenItem> GSQLScope::FindColumnInfo(const char* name) {
  for (int i = 0; i < GetColumnCount(); ++i) {
    // Where names repeat, the first column wins.
    if (columns_[static_cast<size_t>(i)].name.CompareNoCase(name) == 0) return GetColumnInfo(i);
  }
  return nullptr;
}

refptr<ZenItem> GSQLScope::GetAllColumnInfo() {
  refptr<ZenItem> all = new ZenItem();
  all->SetList();
  for (int i = 0; i < GetColumnCount(); ++i) {
    all->AddToList(GetColumnInfo(i).get(), columns_[static_cast<size_t>(i)].name.c_str(), true);
  }
  return all;
}
