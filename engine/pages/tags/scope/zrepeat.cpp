// zrepeat: the body count times, once per item of a list, or once per entry
// of a hash, each pass in the loop's scope.
#include "common/refptr.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/tags/scope/scope_tags.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/giter_scope.h"
#include "engine/values/scopes/scope_stack.h"

namespace {

// The count form runs while the iteration is at most the minimum (the
// count); the list and hash forms until the maximum is exceeded.
bool WithinCount(const GIterScope& scope) { return scope.GetIteration() <= scope.GetMinimum(); }
// IsValidIndex: the maximum is 0 or more and the iteration above it.
bool WithinMaximum(const GIterScope& scope) { return !scope.IsValidIndex(); }

// Turns an attribute that was not written into a null pointer, which Bind can tell apart from a
// name.
const char* NameOrNull(const GStr& name) { return name.IsEmpty() ? nullptr : name.c_str(); }

}  // namespace

void ZRepeat::SetAttribute(const GStr& name, const GStr& value) {
  if (!SetFieldByName(name, value, kCount, kFieldCount)) ZIterTag::SetAttribute(name, value);
}

void ZRepeat::Check() {
  // Each written form adds 1. With count and array both set the sum is 2 and the second error is
  // raised; exactly one form gets past these two lines, and GenerateOutput relies on that.
  const int forms = !Field(kCount).IsEmpty() + !Field(kArray).IsEmpty() + !Field(kHash).IsEmpty();
  if (forms == 0) ThrowTagError("one of the attributes 'count', 'array' or 'hash' must be set");
  if (forms > 1) ThrowTagError("only one of the attributes 'count', 'array' and 'hash' may be set");
  if (!Field(kCount).IsEmpty()) {
    // The count replaces whatever was written for the two bounds. SetIterParams then evaluates the
    // expression once for each bound, and WithinCount reads the minimum.
    SetField(kMaxRepeat, Field(kCount));
    SetField(kMinRepeat, Field(kCount));
    if (!Field(kKeyVar).IsEmpty()) ThrowTagError("you cannot use attribute 'keyvar' when using 'count'");
    if (!Field(kValueVar).IsEmpty()) ThrowTagError("you cannot use attribute 'valuevar' when using 'count'");
  }
  if (!Field(kHash).IsEmpty()) {
    // The comparison is with the written text, not with a value: "0" is accepted, while an
    // expression that would come to 0 is refused.
    if (!Field(kMinRepeat).IsEmpty() && Field(kMinRepeat) != "0") {
      ThrowTagError("you cannot use attribute 'minrepeat' when iterating through a hash");
    }
    // Only the hash form gets default names. An array loop without keyvar or valuevar hands Bind
    // null for them.
    if (Field(kKeyVar).IsEmpty()) SetField(kKeyVar, GStr("key"));
    if (Field(kValueVar).IsEmpty()) SetField(kValueVar, GStr("value"));
  }
}

void ZRepeat::GenerateOutput(GHttpRequest& request) {
  // Check lets just one form through, so a tag with neither array nor hash is the count form
  // handled below.
  if (!Field(kArray).IsEmpty()) return GenerateArrayOutput(request);
  if (!Field(kHash).IsEmpty()) return GenerateHashOutput(request);
  TraceScope trace("ZRepeat::GenerateOutput", [&] { return GStr::Format("_count='%s'", Field(kCount).c_str()); });
  const ScopeParams params = MakeScopeParams(request);
  const refptr<GIterScope> scope =
      new GIterScope(params.Name(), params.Alias(), params.strict, params.read_only, &request.GetScopeStack());
  RequireAliasTarget(*scope, params);
  SetIterParams(request, *scope);
  GScopeGuard pushed(request.GetScopeStack(), scope.get());
  // With a count of 3, iterations up to 3 run the body and iteration 4 ends the loop, unless
  // First, Next or the loop guard ends it sooner.
  RunPasses(request, *scope, scope->First(), WithinCount);
}

// The list and hash forms differ only in the scope class, whose constructors take the same
// arguments. The source is borrowed: the callers hold a reference to it until this returns.
template <class Scope>
void ZRepeat::GenerateBoundOutput(GHttpRequest& request, ZenItem* source) {
  const ScopeParams params = MakeScopeParams(request);
  const refptr<Scope> scope =
      new Scope(request.GetScopeStack(), params.Name(), params.Alias(), params.strict, params.read_only);
  RequireAliasTarget(*scope, params);
  SetIterParams(request, *scope);
  GScopeGuard pushed(request.GetScopeStack(), scope.get());
  // Binding must come before First, which needs the source to step to its first entry. It happens
  // with the scope already on the stack.
  scope->Bind(source, NameOrNull(Field(kKeyVar)), NameOrNull(Field(kValueVar)));
  RunPasses(request, *scope, scope->First(), WithinMaximum);
}

void ZRepeat::GenerateArrayOutput(GHttpRequest& request) {
  TraceScope trace("ZRepeat::GenerateArrayOutput",
                   [&] { return GStr::Format("_array='%s'", Field(kArray).c_str()); });
  // The expression is evaluated once, before the loop's scope exists, so a body that assigns a new
  // list to the same variable does not change which item is bound.
  const refptr<ZenItem> list = new ZenItem(EvalAttribute(request, Field(kArray), ZEN_LIST));
  TraceLine("Array length=%d", list->GetListCount());
  GenerateBoundOutput<GArrayIterScope>(request, list.get());
}

void ZRepeat::GenerateHashOutput(GHttpRequest& request) {
  TraceScope trace("ZRepeat::GenerateHashOutput", [&] { return GStr::Format("_hash='%s'", Field(kHash).c_str()); });
  const refptr<ZenItem> hash = new ZenItem(EvalAttribute(request, Field(kHash), ZEN_HASH));
  // A missing hash is traced as -1, which keeps it apart from an empty one, traced as 0.
  TraceLine("Hash size=%d", hash->GetHash() ? hash->GetHash()->GetCount() : -1);
  GenerateBoundOutput<GHashIterScope>(request, hash.get());
}
