// zscope: the body inside a scope of its own; and what every scope-making
// tag shares: the scope's name, alias and flags.
#include "common/refptr.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/procedures/gprocedure.h"
#include "engine/pages/tags/scope/scope_tags.h"
#include "engine/values/expand/reference_expansion.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"

namespace {

constexpr int kNoQuoting = 0;

}  // namespace

void ZScope::SetAttribute(const GStr& name, const GStr& value) {
  if (!SetFieldByName(name, value, kNewScope, kFieldCount)) ZTag::SetAttribute(name, value);
}

// Each later source overrides the earlier ones: the request parameter, the page's option, the
// enclosing procedure, the tag's own attribute. With the parameter at 1, the page off and a strict
// procedure the result is true; a strict attribute of false makes it false.
bool ZScope::IsStrict(GHttpRequest& request) {
  bool strict = request.GetParamInt("strict_varscopes") > 0;
  switch (GetTree().strict_scopes) {
    case PageOption::kOn:
      strict = true;
      break;
    case PageOption::kOff:
      strict = false;
      break;
    case PageOption::kUnset:
      break;
  }
  // A procedure decides in both directions: one that is not strict also switches off what the page
  // switched on.
  if (const GProcedure* procedure = FindProcedure()) strict = procedure->IsStrict();
  if (!Field(kStrict).IsEmpty()) strict = EvalBool(request, Field(kStrict));
  return strict;
}

ZScope::ScopeParams ZScope::MakeScopeParams(GHttpRequest& request) {
  ScopeParams params;
  params.alias = ExpandText(request, Field(kAliasedScope), kNoQuoting, false);
  params.name = ExpandText(request, Field(kNewScope), kNoQuoting, false);
  params.strict = IsStrict(request);
  params.read_only = !Field(kReadOnly).IsEmpty() && EvalBool(request, Field(kReadOnly));
  return params;
}

// The alias target is known only once the scope has been built, so this follows the constructor.
// It comes before the push, so a failing tag leaves the scope stack as it was.
void ZScope::RequireAliasTarget(const GScope& scope, const ScopeParams& params) const {
  if (params.alias.IsEmpty() || scope.GetAliasTarget()) return;
  ThrowTagError(GStr::Format("Cannot find scope '%.128s' to alias to", params.alias.c_str()));
}

void ZScope::GenerateOutput(GHttpRequest& request) {
  TraceScope trace("ZScope::GenerateOutput");
  // The attributes are read before the new scope is pushed and so see the enclosing scopes, not
  // the one being made.
  const ScopeParams params = MakeScopeParams(request);
  const refptr<GScope> scope =
      new GScope(params.Name(), params.Alias(), params.strict, params.read_only, &request.GetScopeStack());
  RequireAliasTarget(*scope, params);
  GScopeGuard pushed(request.GetScopeStack(), scope.get());
  GPagePart::GenerateOutput(request);
}
