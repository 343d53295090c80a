// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include "engine/funcs/db/record_call.h"

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/db/db_steps.h"
#include "engine/funcs/requests/current_request.h"

namespace dbfuncs {

// Carries one row change from its arguments to the commit. The constructor reads options and
// values and presets `result`. Open then makes the statement and the table, which Context,
// CheckStrict, Raise, ReportOwnTransaction and Commit dereference, so it has to run before them.
// While the caller walks the columns, Note and NoteValue keep the first error, and RaiseNoted
// throws it afterwards with the values' debug text.
RecordCall::RecordCall(const char* func, const PositionalArguments& arguments, const FuncParamEntry* options,
                       ZenItem& result)
    : func_(func),
      table_argument_(arguments[0].GetString()),
      options_(ReadRecordOptions(arguments, func, options)),
      values_(arguments),
      trace_(func, [&] {
        // Reads table_argument_ and values_, so trace_ must stay declared after both: members are
        // initialised in declaration order.
        return GStr::Format("table='%.128s', basename='%.128s'", table_argument_.c_str(), values_.Basename().c_str());
      }) {
  result.SetBool(false);
  if (!options_.really) {
    TraceLine("option 'really' is false - returning early");
    // Skipping is not a failure: "always_true" defaults to true, so the caller normally gets true
    // here. stmt_ and table_ are still null.
    result.SetBool(options_.always_true);
    proceed_ = false;
  }
}

void RecordCall::Open(bool count_missing_table, bool count_missing_values) {
  // Made before the table, because the table is looked up under the label of this connection's
  // context.
  stmt_ = std::make_unique<GDBStmt>(options_.placement.use_current_transaction, options_.placement.context,
                                    options_.placement.Isolation(), -1);
  table_ = FindTableIn(func_, table_argument_, stmt_->GetConnection().GetContext()->GetLabel(), count_missing_table);
  // Only a named variable can leave Values null; a list or hash passed directly is already held.
  // Checking after the table lookup lets the error name the table, and a missing table is reported
  // first.
  if (values_.FromVariable() && !values_.Values()) {
    refptr<GErrMsg> error = DbError(3, func_, {{"basename", values_.Basename()}});
    error->AddDebugInfo(GStr::Format("table: %.64s", table_->GetName().c_str()).c_str());
    RaiseTrans(error, count_missing_values);
  }
}

GDBContext& RecordCall::Context() { return *stmt_->GetConnection().GetContext(); }

void RecordCall::CheckStrict() {
  if (!options_.strict) return;
  // All unknown members go into one error: "a" and "b" give "a, b" as its fields.
  const GStr unknown = values_.UnknownMembers(*table_);
  if (!unknown.IsEmpty()) RaiseTrans(DbError(37, func_, {{"table", table_->GetName()}, {"fields", unknown}}), true);
}

// A null error is ignored, so a check's outcome can be passed on without testing it.
void RecordCall::Note(const refptr<GErrMsg>& error) {
  if (first_error_ || !error) return;
  first_error_ = error;
}

void RecordCall::NoteValue(const GDBColumn& column, const refptr<GErrMsg>& error) {
  if (first_error_ || !error) return;
  // An error's field is fixed when it is made: the same error again, naming
  // the value.
  refptr<GErrMsg> named = new GErrMsg(error->GetLetter(), error->GetNumber(), values_.FullName(column.name).c_str());
  // The new error starts with letter, number and field alone, so attributes and debug text have to
  // be carried over.
  for (const ErrorAttribute& attribute : error->Attributes().All()) named->SetAttribute(attribute, true);
  if (!error->GetDebugInfo().IsEmpty()) named->AddDebugInfo(error->GetDebugInfo().c_str());
  Note(named);
}

void RecordCall::RaiseNoted() {
  if (first_error_) Raise(first_error_, true);
}

void RecordCall::Raise(const refptr<GErrMsg>& error, bool count, const char* prefix) {
  // Changes the caller's error object itself, and needs table_ for the name.
  error->AddDebugInfo(values_.DebugText(table_->GetName(), prefix).c_str());
  RaiseTrans(error, count);
}

void RecordCall::ReportOwnTransaction() {
  if (!options_.placement.commit && !stmt_->IsJoined()) ReportToRequest(DbError(29, func_));
}

// Does not look at the "commit" option; the caller decides.
void RecordCall::Commit() { stmt_->GetConnection().Transact(GDBConn::kCommit); }

}  // namespace dbfuncs
