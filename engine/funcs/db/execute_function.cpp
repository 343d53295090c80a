// db_execute: an SQL statement run through a result scope of its own, its
// rows collected into a list instead of driving a template body.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <algorithm>
#include <chrono>

#include "engine/core/thread/profile_entries.h"
#include "engine/db/scope/gsql_scope.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/db/db_handlers.h"
#include "engine/funcs/db/db_steps.h"
#include "engine/funcs/registry/func_options.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/values/expand/reference_expansion.h"
#include "engine/values/scopes/scope_stack.h"
#include "platform/time/clock.h"

namespace dbfuncs {

namespace {

const FuncParamEntry kExecuteOptions[] = {
    {"maxrecords", false, {ZEN_NUMBER}},
    {"startrow", false, {ZEN_NUMBER}},
    {"rowname", false, {ZEN_STRING}},
    {"timeout", false, {ZEN_NUMBER}},
    {"multiple", false, {ZEN_BOOL}},
    {"metadata", false, {ZEN_BOOL}},
    {"dbcontext", false, {ZEN_STRING}},
    {"use_current_transaction", false, {ZEN_BOOL}},
    {"isolation", false, {ZEN_STRING}},
    {"commit", false, {ZEN_BOOL}},
    {"autodependencies", false, {ZEN_BOOL}},
    {nullptr, false, {}},
};

struct ExecuteOptions {
  int32_t max_records = -1;
  int32_t start_row = 1;
  GStr row_name;
  int32_t timeout = -1;
  bool multiple = false;
  bool metadata = false;
  Placement placement;
  bool auto_dependencies = true;
};

ExecuteOptions ReadOptions(const PositionalArguments& arguments) {
  ExecuteOptions read;
  const ZenItem* options = nullptr;
  if (arguments.Count() >= 2 && arguments[1].GetType() == ZEN_NUMBER) {
    read.max_records = static_cast<int32_t>(arguments[1].GetNumber());
    if (arguments.Count() == 3) read.start_row = static_cast<int32_t>(arguments[2].GetNumber());
  } else if (arguments.Count() >= 2) {
    options = &arguments[1];
    ValidateFuncArgParams(*options, "db_execute", "options", kExecuteOptions);
  }
  read.max_records = static_cast<int32_t>(GetParamNumber(options, "maxrecords", read.max_records));
  read.start_row = std::max(1, static_cast<int32_t>(GetParamNumber(options, "startrow", read.start_row)));
  read.row_name = GetParamString(options, "rowname", "");
  read.timeout = static_cast<int32_t>(GetParamNumber(options, "timeout", -1));
  read.multiple = GetParamBool(options, "multiple", false);
  read.metadata = GetParamBool(options, "metadata", false);
  read.placement = ReadPlacement(options);
  read.auto_dependencies = GetParamBool(options, "autodependencies", true);
  return read;
}

// While the thread profiles its page parts, the call's time, a failing one
// included, is an entry of its own beside the part that made it:
// "<part's entry> in db_execute()", so that slow statements stand out.
class StatementProfile {
 public:
  explicit StatementProfile(GThread* thread) {
    const GStr* entry = CurrentProfileEntry();
    if (!thread || !entry) return;
    thread_ = thread;
    name_ = *entry + " in db_execute()";
    sequence_ = ++thread->ProfileCounter;
    started_ = platform::CurrentClock().ElapsedNanos();
  }
  ~StatementProfile() {
    if (thread_) thread_->AddProfileTime(sequence_, name_, platform::CurrentClock().ElapsedNanos() - started_);
  }
  StatementProfile(const StatementProfile&) = delete;
  StatementProfile& operator=(const StatementProfile&) = delete;

 private:
  GThread* thread_ = nullptr;
  GStr name_;
  int64_t sequence_ = 0;
  int64_t started_ = 0;
};

// Collects the result sets of one run.
class Collector {
 public:
  // `without_transaction`: the thread had no transaction of its own, so a
  // change is the statement's own (undone at its end unless committed).
  Collector(const ExecuteOptions& options, GSQLScope& scope, GHttpRequest& request, bool without_transaction)
      : options_(options),
        scope_(scope),
        request_(request),
        without_transaction_(without_transaction),
        mark_(std::chrono::steady_clock::now()) {}

  // The result of the current result set.
  ZenItem ResultSet() {
    ZenItem value;
    ZenItem metadata;
    metadata.SetList();
    if (scope_.GetColumnCount() == 0) {
      const int32_t rows = scope_.GetRowsAffected();
      TraceLine("Query affected %ld rows", static_cast<long>(rows));
      value.SetNumber(rows, 0);
      ZenItem no_columns;
      no_columns.SetList();
      Append(metadata, no_columns, "columns");
      Append(metadata, ZenItem(static_cast<double>(rows), 0), "rows");
      if (without_transaction_ && rows > 0) ReportToRequest(DbError(29, "db_execute"));
    } else {
      Append(metadata, *scope_.GetAllColumnInfo(), "columns");
      const int count = CollectRows(value);
      TraceLine("Query returned %d records", count);
      Append(metadata, ZenItem(static_cast<double>(count), 0), "rows");
    }
    if (!options_.metadata) return value;
    const auto now = std::chrono::steady_clock::now();
    Append(metadata, ZenItem(std::chrono::duration<double, std::milli>(now - mark_).count(), 0), "duration");
    mark_ = now;
    ZenItem both;
    both.SetList();
    Append(both, metadata, "metadata");
    Append(both, value, "result");
    return both;
  }

 private:
  int CollectRows(ZenItem& rows) {
    rows.SetList();
    int count = 0;
    GStr previous_name;
    bool more = scope_.First();
    while (request_.IsActive() && more && !scope_.IsValidIndex()) {
      const refptr<ZenItem> record = scope_.GetVariable("record", 0);
      ZenItem row = record ? ZenItem(*record, true) : ZenItem();
      ++count;
      previous_name = RowName(row, count, previous_name);
      Append(rows, row, previous_name.c_str());
      scope_.UnsetVariable("record", true, 0);
      more = scope_.Next();
    }
    return count;
  }

  GStr RowName(const ZenItem& row, int number, const GStr& previous) {
    if (options_.row_name.IsEmpty()) return number == 1 ? GStr("record") : GStr::Format("record%d", number);
    if (options_.row_name.Find('$') >= 0) return ExpandVariables(request_, options_.row_name);
    const refptr<ZenItem> member = row.FindMember(options_.row_name.c_str());
    return member ? GStr(member->GetString()) : previous;
  }

  const ExecuteOptions& options_;
  GSQLScope& scope_;
  GHttpRequest& request_;
  const bool without_transaction_;
  std::chrono::steady_clock::time_point mark_;
};

}  // namespace

bool DbExecute(ZenItem& result, const PositionalArguments& arguments) {
  result.Reset();
  const GStr sql(arguments[0].GetString());
  const ExecuteOptions options = ReadOptions(arguments);
  TraceScope trace("db_execute", [&] { return GStr::Format("arg='%.500s'", sql.c_str()); });
  const StatementProfile profile(requests::CurrentThread());
  const refptr<GHttpRequest> request = requests::CurrentRequest();
  if (!request) return true;
  // Asked before the scope's statement opens a transaction of its own: a
  // change made outside the page's transactions is told to the page, since
  // it is rolled back at the statement's end unless committed.
  GThread* thread = requests::CurrentThread();
  const bool without_transaction = !(thread && thread->GetTransaction());
  return PassingSQLErrors("db_execute", nullptr, [&] {
    const Placement& placement = options.placement;
    const refptr<GSQLScope> scope =
        new GSQLScope("tmpscope", nullptr, false, false, &request->GetScopeStack(), placement.use_current_transaction,
                      placement.context, placement.Isolation(), options.timeout, -1);
    GScopeGuard pushed(request->GetScopeStack(), scope.get());
    scope->SetMaximum(options.max_records);
    scope->SetStartRow(options.start_row);
    scope->Init(sql, GStr("record."), false, false);
    Collector collector(options, *scope, *request, without_transaction);
    if (options.multiple) {
      result.SetList();
      int number = 0;
      do {
        Append(result, collector.ResultSet(), GStr::Format("result%d", ++number).c_str());
      } while (scope->NextBatch());
    } else {
      result = collector.ResultSet();
    }
    scope->Flush(options.auto_dependencies);
    if (options.placement.commit) scope->Commit();
    return true;
  });
}

}  // namespace dbfuncs
