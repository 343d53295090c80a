/*
 * Keeps the scopes in a fixed array with the bottom at index 0 and routes each get, set and delete
 * to one of them. Resolve splits a name into scope and variable, Find walks down from the top and
 * checks the scopes it visits, and Run makes the call and logs a std::exception passing through.
 * SetWord skips Resolve because its caller has already examined the name. Push, pop and
 * replacement renew stamp_, by which a VariableSlot is later judged current or stale.
 */
#include "engine/values/scopes/scope_stack.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <typeinfo>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/values/model/change_stamp.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/scope_errors.h"
#include "engine/values/scopes/variable_path.h"

namespace {

constexpr const char* kSource = "scopestack";

GStr ScriptLocation() {
  const ThreadErrorState* state = CurrentThreadErrorState();
  return state ? state->GetLocation(false) : GStr();
}

// Only the low 16 bits count: 65535 becomes -1 and is never strict, while 65536 becomes 0 and
// leaves the choice to the scope's flag.
bool IsStrict(int strictness, const GScope& scope) {
  const auto low = static_cast<int16_t>(strictness);
  return low > 0 || (low == 0 && scope.IsStrict());
}

}  // namespace

ScopeStack::ScopeStack() : stamp_(NewChangeStamp()) {}

ScopeStack::~ScopeStack() = default;

void ScopeStack::PushScope(GScope* scope) {
  if (!scope) ThrowAssertion("scope!=NULL", kSource, __LINE__);
  // Every push at the limit is refused: a push that went through after a
  // caught W007 would leave its guard popping a scope it never pushed.
  if (depth_ >= kNestingLimit) {
    if (!nesting_reported_) {
      nesting_reported_ = true;
      GLog::AppendError(GStr::Format("GHttpRequest::PushScope refused a scope beyond %d nested scopes", kNestingLimit));
    }
    RaiseTooManyScopes(kNestingLimit);
  }
  // The check comes before any change, so if it throws, depth, slots and stamp are as before and
  // there is nothing to pop.
  scope->CheckSanity();
  slots_[static_cast<size_t>(depth_++)] = scope;
  stamp_ = NewChangeStamp();
}

void ScopeStack::PopScope() {
  if (depth_ == 0) ThrowAssertion("_scopeptr!=0", kSource, __LINE__);
  // The slot is cleared before the check, so a corrupted scope still leaves the stack in order.
  refptr<GScope> top = std::move(slots_[static_cast<size_t>(--depth_)]);
  stamp_ = NewChangeStamp();
  top->CheckSanity();
  // Drops the stack's reference first, so a scope that dies with it is destroyed before the
  // listener runs.
  top = nullptr;
  if (pop_listener_) pop_listener_();
}

GScope* ScopeStack::GetScope(int depth) const {
  // Converts a distance from the top into an index: with three scopes, depth 0 is slot 2 and depth
  // 2 is slot 0.
  return depth >= 0 && depth < depth_ ? slots_[static_cast<size_t>(depth_ - 1 - depth)].get() : nullptr;
}

void ScopeStack::ReplaceScope(int depth, GScope* scope) {
  if (!scope) ThrowAssertion("scope!=NULL", kSource, __LINE__);
  if (depth >= 0 && depth < depth_) {
    slots_[static_cast<size_t>(depth_ - 1 - depth)] = scope;
    // The depth stays the same here, so the new stamp is what tells kept slots that a scope was
    // exchanged.
    stamp_ = NewChangeStamp();
  }
}

GScope* ScopeStack::FindScope(const char* name, const GScope* below) const {
  if (!name) ThrowAssertion("name!=NULL", kSource, __LINE__);
  return Find(name, below);
}

GScope* ScopeStack::Find(std::string_view name, const GScope* below, int* found_at) const {
  int i = depth_ - 1;
  if (below) {
    while (i >= 0 && slots_[static_cast<size_t>(i)].get() != below) --i;
    if (i < 0) return nullptr;
    --i;
  }
  std::string_view rest = name;
  for (; i >= 0; --i) {
    GScope* scope = slots_[static_cast<size_t>(i)].get();
    scope->CheckSanity();
    // Each scope passed uses up one leading dot, and the one that takes the last dot of an all-dot
    // name is the match. For "..x" the top two scopes take the dots without being compared, and
    // the third is the first tested against "x".
    if (!rest.empty() && rest.front() == '.') {
      rest.remove_prefix(1);
      if (!rest.empty()) continue;
    } else if (!scope->HasName() || scope->GetName().view() != rest) {
      continue;
    }
    if (found_at) *found_at = i;
    return scope;
  }
  return nullptr;
}

// The returned variable may point into `storage`, so callers must keep that string alive until the
// scope call is done.
ScopeStack::Resolved ScopeStack::Resolve(const char* name, GStr& storage) const {
  const NameShape shape = ShapeOf(name);
  const std::string_view text = LowerView(name, shape, storage);
  // Only a ':' names a scope; leading dots belong to a relative scope name ("..::x").
  const size_t separator =
      shape.first_colon == std::string_view::npos ? shape.first_colon
                                                  : text.find_first_of(".:", text.find_first_not_of('.'));
  // In "form::a.b" the separator is 4, giving scope "form" and variable "a.b". In "a.b::c" the
  // search stops at the dot, so the whole text goes to the innermost scope.
  if (separator != std::string_view::npos && text[separator] == ':') {
    if (separator + 1 >= text.size() || text[separator + 1] != ':') RaiseIllegalScope(name);
    const std::string_view scope_name = text.substr(0, separator);
    int index = 0;
    GScope* scope = Find(scope_name, nullptr, &index);
    if (!scope) RaiseNoScope(name, GStr(scope_name));
    return {scope, index, text.data() + separator + 2};
  }
  int index = 0;
  GScope* scope = Find(".", nullptr, &index);
  if (!scope) RaiseNoScope(name, GStr());
  return {scope, index, text.data()};
}

template <class Operation>
auto ScopeStack::Run(const char* verb, const char* name, Operation&& operation) {
  try {
    // Engine exceptions are thrown as pointers, which the handler below does not match, so they
    // pass without a log entry.
    return operation();
  } catch (const std::exception& exception) {
    GLog::AppendError(GStr::Format("Caught std::exception '%s':\n\t%s\n\t%s variable '%s'\n\tat %s",
                                   DemangledTypeName(typeid(exception)).c_str(), exception.what(), verb, name,
                                   ScriptLocation().c_str()));
    throw;
  }
}

refptr<ZenItem> ScopeStack::GetVariable(const char* name, int strictness, VariableSlot* slot) {
  if (!name) name = "";
  GStr lowered;
  const Resolved target = Resolve(name, lowered);
  const auto low = static_cast<int16_t>(strictness);
  refptr<ZenItem> found =
      Run("when accessing", name, [&] { return target.scope->GetVariable(target.variable, low); });
  if (!found && IsStrict(strictness, *target.scope)) RaiseNoVariable(name);
  if (slot) Keep(target, found.get(), *slot);
  return found;
}

void ScopeStack::Keep(const Resolved& target, const ZenItem* found, VariableSlot& slot) const {
  // A path such as "a.b" is not kept, because a slot records the node of a whole variable, not a
  // member inside it.
  if (!found || std::strchr(target.variable, '.')) return;
  const ZenHash* variables = target.scope->GetKeepableVariables();
  const GVarNode* node = variables ? variables->Find(target.variable) : nullptr;
  // The node the scope's get read (a keepable scope reads nothing else).
  if (!node || node->GetItem().get() != found) return;
  slot = VariableSlot{this, stamp_, target.index, target.scope, variables, variables->GetChangeStamp(), node};
}

ZenItem* ScopeStack::FindKept(const VariableSlot& slot) const {
  // This test must come before any pointer in the slot is followed. The slot owns no references,
  // and an unchanged stamp is the proof that its scope is still on this stack.
  if (slot.stack != this || slot.stack_stamp != stamp_) return nullptr;
  // The stack still holds the scopes; the lookup checks those Resolve would
  // visit, in its order.
  for (int i = depth_ - 1; i >= slot.index; --i) slots_[static_cast<size_t>(i)]->CheckSanity();
  return KeptHolder(slot);
}

ZenItem* ScopeStack::RefindWord(const GStr& word, VariableSlot& slot, int& checked_from) const {
  if (depth_ == 0) return nullptr;
  const int top = depth_ - 1;
  const GScope* scope = slots_[static_cast<size_t>(top)].get();
  // A value above top means that not even the innermost scope has been checked since the caller
  // last reset it. A failed seal leaves it as it was.
  if (checked_from > top) {
    if (!scope->MatchesSeal()) return nullptr;
    checked_from = top;
  }
  const ZenHash* variables = scope->GetKeepableVariables();
  const GVarNode* node = variables ? variables->Find(word.view()) : nullptr;
  if (!node || !node->GetItem()) return nullptr;
  slot = VariableSlot{this, stamp_, top, scope, variables, variables->GetChangeStamp(), node};
  return node->GetItem().get();
}

bool ScopeStack::SetVariable(const char* name, ZenItem* item, bool force) {
  if (!name) name = "";
  GStr lowered;
  const Resolved target = Resolve(name, lowered);
  return Run("when setting", name, [&] { return target.scope->SetVariable(target.variable, item, force); });
}

bool ScopeStack::SetWord(const GStr& name, ZenItem& holder, VariableSlot* slot) {
  // The innermost scope, checked, as Resolve finds it for a name without scope part.
  int index = 0;
  GScope* scope = Find(".", nullptr, &index);
  if (!scope) RaiseNoScope(name, GStr());
  // The stamp is taken before the store, so if storing changes the stack, the slot is already
  // stale. The scope fills this local copy, and the caller's slot is overwritten only when a node
  // was recorded.
  VariableSlot kept{this, stamp_, index};
  const bool stored =
      Run("when setting", name.c_str(), [&] { return scope->SetWord(name, holder, false, slot ? &kept : nullptr); });
  if (slot && kept.node) *slot = kept;
  return stored;
}

bool ScopeStack::DeleteVariable(const char* name, bool force, int strictness) {
  if (!name) name = "";
  GStr lowered;
  const Resolved target = Resolve(name, lowered);
  const auto low = static_cast<int16_t>(strictness);
  // A false answer goes back to the caller as it is; unlike GetVariable, this method does not
  // raise S027 itself.
  return Run("when deleting", name, [&] { return target.scope->UnsetVariable(target.variable, force, low); });
}

GScopeGuard::GScopeGuard(ScopeStack& stack, GScope* scope)
    : stack_(stack), pushed_(false), unwinding_(std::uncaught_exceptions()) {
  if (!scope) return;
  // If this throws, the guard was never fully constructed and its destructor does not run, so a
  // refused push is not followed by a pop.
  stack.PushScope(scope);
  pushed_ = true;
}

GScopeGuard::~GScopeGuard() noexcept(false) {
  if (!pushed_) return;
  // Compares with the count at construction rather than with zero, so a guard created inside a
  // destructor during unwinding (count 1 at both ends) still passes on a failed pop. A higher
  // count means a new exception is leaving the guard's block, and a second one escaping from here
  // would end in std::terminate.
  if (std::uncaught_exceptions() == unwinding_) {
    stack_.PopScope();
    return;
  }
  try {
    stack_.PopScope();
  } catch (GFatalExc* raised) {
    delete raised;  // reported when it was raised; the exception in flight goes on
  }
}
