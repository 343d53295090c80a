// What the loop tags share: their bounds and conditions, the loop guard and
// one pass of the body.

#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/call_stack_guard.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/tags/scope/scope_tags.h"
#include "engine/values/expand/reference_expansion.h"
#include "engine/values/scopes/giter_scope.h"

namespace {

constexpr int kNoQuoting = 0;
constexpr int kErrorLevel = 3;

}  // namespace

// Error levels 0 to 2 let a loop go on and level 3 stops it. The zwhile and zsql tags ask the same
// question before they start work.
bool LoopMayGoOn(GHttpRequest& request) { return request.IsActive() && request.GetErrorLevel() < kErrorLevel; }

void ZIterTag::SetAttribute(const GStr& name, const GStr& value) {
  if (!SetFieldByName(name, value, kInitCond, kFieldCount)) ZScope::SetAttribute(name, value);
}

// The callers run this before they push the scope, so bounds and conditions are worked out against
// the enclosing scopes, and before First, which must find them set.
void ZIterTag::SetIterParams(GHttpRequest& request, GIterScope& scope) {
  TraceScope trace("ZIterTag::SetIterParams");
  const int minimum = EvalTruncated(request, Field(kMinRepeat));
  const int maximum = EvalTruncated(request, Field(kMaxRepeat));
  scope.SetMinimum(minimum);
  scope.SetMaximum(maximum);
  if (minimum != 0) TraceLine("miniter = %d", minimum);
  if (maximum != 0) TraceLine("maxiter = %d", maximum);
  // References in both conditions are put in once, here. The scope receives the finished text, so
  // a reference keeps its value from before the loop in every pass.
  const GStr init_condition = ExpandText(request, Field(kInitCond), kNoQuoting, false);
  const GStr iter_condition = ExpandText(request, Field(kIterCond), kNoQuoting, false);
  if (!init_condition.IsEmpty()) TraceLine("initcond = %s", init_condition.c_str());
  if (!iter_condition.IsEmpty()) TraceLine("itercond = %s", iter_condition.c_str());
  scope.SetInitCondition(init_condition);
  scope.SetIterCondition(iter_condition);
}


void ZIterTag::GeneratePass(GHttpRequest& request, int iteration) {
  GThread* thread = request.GetThread();
  if (!thread) {
    GPagePart::GenerateOutput(request);
    return;
  }
  // The guard lives as long as the body runs, also when the body throws, so the recorded tag name
  // and iteration cover exactly this pass.
  const CallStackGuard frame(*thread, thread->PushPassLocation(GetTagName(), iteration));
  GPagePart::GenerateOutput(request);
}

// The caller passes the result of First as more. Next runs after each pass, so go_on judges the
// iteration about to run, not the one just finished.
void ZIterTag::RunPasses(GHttpRequest& request, GIterScope& scope, bool more, bool (*go_on)(const GIterScope&)) {
  while (LoopMayGoOn(request) && more && go_on(scope)) {
    GeneratePass(request, scope.GetIteration());
    more = scope.Next();
  }
}
