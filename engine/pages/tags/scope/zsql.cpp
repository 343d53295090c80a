// zsql: the body once per row of an SQL query, in the loop's GSQLScope.
#include "common/refptr.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/db/scope/gsql_scope.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/tags/scope/scope_tags.h"
#include "engine/values/expand/reference_expansion.h"
#include "engine/values/scopes/scope_stack.h"

namespace {

constexpr int kNoQuoting = 0;
constexpr int kErrorLevel = 3;
// Stands for a timeout or deadlock mode that was not written, so that a written 0 still reaches
// the scope as 0.
constexpr int32_t kNotSet = -1;

// The search starts at the parent, so the part itself does not count, and it finds a ztransaction
// at any depth above.
bool InsideTransactionTag(const GPagePart* part) {
  for (const GPagePart* ancestor = part->GetParent(); ancestor; ancestor = ancestor->GetParent()) {
    if (ancestor->GetTagName() == "ztransaction") return true;
  }
  return false;
}

}  // namespace

void ZSql::SetAttribute(const GStr& name, const GStr& value) {
  if (!SetFieldByName(name, value, kQuery, kFieldCount)) ZIterTag::SetAttribute(name, value);
}

void ZSql::Check() {
  if (Field(kQuery).IsEmpty()) ThrowTagError("required attribute 'query' missing");
  // Only the presence of the attribute is tested here. Inside a ztransaction even false has to be
  // written out, so that the page states which transaction the query uses.
  if (Field(kUseCurrentTransaction).IsEmpty() && InsideTransactionTag(this)) {
    ThrowTagError("attribute 'use_current_transaction' requires a value within a ZTransaction");
  }
}

void ZSql::GenerateOutput(GHttpRequest& request) {
  TraceScope trace("ZSql::GenerateOutput");
  // Stops before any attribute is evaluated, so a request that is over or in error causes no side
  // effects here.
  if (!LoopMayGoOn(request)) return;
  // Values put into the query are SQL string contents: apostrophes doubled,
  // so that input cannot change what the statement does.
  const GStr query = ExpandText(request, Field(kQuery), ZEN_ENCODE_SQL, false);
  const GStr base_name = ExpandText(request, Field(kBaseName), kNoQuoting, false);
  const GStr context = ExpandText(request, Field(kDbContext), kNoQuoting, false);
  const bool use_table_names = !Field(kUseTableNames).IsEmpty() && EvalBool(request, Field(kUseTableNames));
  const bool use_current_transaction =
      !Field(kUseCurrentTransaction).IsEmpty() && EvalBool(request, Field(kUseCurrentTransaction));
  const int32_t query_timeout = Field(kQueryTimeout).IsEmpty() ? kNotSet : EvalTruncated(request, Field(kQueryTimeout));
  const int32_t deadlock_mode = Field(kDeadlockMode).IsEmpty() ? kNotSet : EvalTruncated(request, Field(kDeadlockMode));
  const ScopeParams params = MakeScopeParams(request);
  const GStr isolation = ExpandText(request, Field(kIsolation), kNoQuoting, false);

  const refptr<GSQLScope> scope =
      new GSQLScope(params.Name(), params.Alias(), params.strict, params.read_only, &request.GetScopeStack(),
                    use_current_transaction, context, isolation.IsEmpty() ? nullptr : isolation.c_str(),
                    query_timeout, deadlock_mode);
  RequireAliasTarget(*scope, params);
  SetIterParams(request, *scope);
  // The start row has to be in place before Init and First run the query and move to a row.
  scope->SetStartRow(EvalTruncated(request, Field(kStartRow)));

  GScopeGuard pushed(request.GetScopeStack(), scope.get());
  // Evaluating the attributes may itself have ended the request or raised the error level, so the
  // guard is asked again before the query is started.
  if (!LoopMayGoOn(request)) return;
  // The body's passes run inside this block too, so an SQL error that escapes a nested tag is
  // handled here like one of this query.
  try {
    scope->Init(query, base_name, use_table_names, true);
    RunRows(request, *scope);
  } catch (GSQLExc* raised) {
    // A statement that failed in the thread's transaction spoils it: the
    // transaction's end must roll back, even when a handler takes the error.
    GThread* thread = request.GetThread();
    if (use_current_transaction && thread && thread->GetTransaction()) thread->MarkTransactionFailed();
    // An error that is not taken travels on as the same exception, past the Flush below. One that
    // is taken falls through to it.
    if (!OfferError(raised, request)) throw;
  }
  scope->Flush(true);
  // The iteration is already that of the next pass: 4 after three passes, traced as 3. Passes made
  // only to reach the minimum are counted as well.
  TraceLine("Got %d records", scope->GetIteration() - 1);
}

// Unlike RunPasses, this goes on after the rows have run out until the minimum is reached. With 2
// rows and a minimum of 5, passes 3 to 5 run without a row. The maximum ends the loop even when
// rows are left.
void ZSql::RunRows(GHttpRequest& request, GSQLScope& scope) {
  bool more = request.IsActive() && scope.First();
  while (request.IsActive() && request.GetErrorLevel() < kErrorLevel &&
         (more || scope.GetIteration() <= scope.GetMinimum()) && !scope.IsValidIndex()) {
    GeneratePass(request, scope.GetIteration());
    more = scope.Next();
  }
}
