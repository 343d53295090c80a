// One call of a row-changing function (db_update_record, db_create_record,
// db_delete_single_record): its options, values, statement and table, and
// the first value error, which is raised only once every column was seen.
#pragma once

#include <array>
#include <memory>

#include "engine/db/statement/gdbstmt.h"
#include "engine/db/table/gdbtable.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/db/record_values.h"

namespace dbfuncs {

// The options every row-changing function takes, then a function's own
// (`extra`) and the end row.
template <typename... Extra>
constexpr std::array<FuncParamEntry, 8 + sizeof...(Extra)> RecordOptionsWith(const Extra&... extra) {
  return {{{"really", false, {ZEN_BOOL}},
           {"always_true", false, {ZEN_BOOL}},
           {"strict", false, {ZEN_BOOL}},
           {"dbcontext", false, {ZEN_STRING}},
           {"use_current_transaction", false, {ZEN_BOOL}},
           {"isolation", false, {ZEN_STRING}},
           {"commit", false, {ZEN_BOOL}},
           extra...,
           {nullptr, false, {}}}};
}

class RecordCall {
 public:
  // The common first steps: `result` false, the options, the values and the
  // function's trace scope. `Proceed` is false when "really" is false,
  // `result` then being "always_true".
  RecordCall(const char* func, const PositionalArguments& arguments, const FuncParamEntry* options, ZenItem& result);
  bool Proceed() const { return proceed_; }
  // The statement and the table: D001 (counted when `count_missing_table`)
  // and D003 (counted when `count_missing_values`) raise.
  void Open(bool count_missing_table, bool count_missing_values);

  const char* Func() const { return func_; }
  const GStr& TableArgument() const { return table_argument_; }
  const RecordOptions& Options() const { return options_; }
  const RecordValues& Values() const { return values_; }
  GDBStmt& Stmt() { return *stmt_; }
  GDBTable& Table() { return *table_; }
  GDBContext& Context();

  // With "strict": D037 (counted) for members that name no column.
  void CheckStrict();
  // Keeps the first error of the column loop; raised by RaiseNoted.
  void Note(const refptr<GErrMsg>& error);
  // Note for an error about `column`'s value: its field is the value's full
  // name ("basename.column"), as the form that sent it knows the value.
  void NoteValue(const GDBColumn& column, const refptr<GErrMsg>& error);
  // Raises the first noted error (counted).
  void RaiseNoted();
  // Raises `error` with the values' debug text after `prefix`.
  [[noreturn]] void Raise(const refptr<GErrMsg>& error, bool count, const char* prefix = "");
  // Outside a transaction of the caller, a change not committed is rolled
  // back at the statement's end: D029 tells the page.
  void ReportOwnTransaction();
  // The statement's connection commits.
  void Commit();

 private:
  const char* func_;
  GStr table_argument_;
  RecordOptions options_;
  RecordValues values_;
  TraceScope trace_;
  bool proceed_ = true;
  std::unique_ptr<GDBStmt> stmt_;
  refptr<GDBTable> table_;
  refptr<GErrMsg> first_error_;
};

}  // namespace dbfuncs
