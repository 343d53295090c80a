/*
 * Base for loops that bind a key and a value variable on the scope stack. Bind stores the source
 * and both names, after which derived loops call SetKey and SetValue for each step. ReplaceValue
 * is a shortcut that swaps the value inside the existing variable and reports false when its
 * conditions do not hold.
 */
#include <string_view>

#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/giter_scope.h"
#include "engine/values/scopes/scope_stack.h"
#include "engine/values/scopes/variable_path.h"

GBoundIterScope::GBoundIterScope(ScopeStack& stack, const char* name, const char* alias_name, bool strict,
                                 bool read_only)
    : GIterScope(name, alias_name, strict, read_only, &stack), stack_(stack) {}

void GBoundIterScope::Bind(ZenItem* source, const char* key_variable, const char* value_variable) {
  source_ = source;
  key_variable_ = key_variable;
  value_variable_ = value_variable;
  // A name the stack takes as it is into the innermost scope: no scope
  // part, no member, nothing to lower.
  const NameShape shape = ShapeOf(value_variable_.c_str());
  // "item" qualifies; "Item", "a.b" and "x:item" do not and go through the full SetVariable.
  value_variable_is_word_ = !value_variable_.IsEmpty() && shape.first_dot == std::string_view::npos &&
                            shape.first_colon == std::string_view::npos && !shape.has_upper;
}

void GBoundIterScope::SetKey(const char* key) {
  if (key_variable_.IsEmpty()) return;
  ZenItem text(key);
  stack_.SetVariable(key_variable_, &text, true);
}

void GBoundIterScope::SetValue(ZenItem* value) {
  if (value_variable_.IsEmpty()) return;
  ZenItem nothing;
  stack_.SetVariable(value_variable_, value ? value : &nothing, true);
}

bool GBoundIterScope::ReplaceValue(ZenItem* value) {
  // The shortcut writes to this scope's own variables, so it must be the innermost one and no
  // alias for another.
  if (!value_variable_is_word_ || GetAliasTarget() || stack_.GetScope(0) != this) return false;
  const ZenHash* variables = GetOwnVariables();
  if (!variables || variables->IsWalking()) return false;
  const GVarNode* last = variables->Last();
  // Unsetting and setting again would put the variable last, so only an entry already there can be
  // reused without changing the order.
  if (!last || !(last->GetName() == value_variable_)) return false;
  ZenItem* holder = last->GetItem().get();
  // A holder that has an error, or no longer bears the variable's name, is left to the full path.
  if (!holder || holder->GetError() || !holder->HasName() || !(holder->GetName() == value_variable_)) return false;
  CheckSanity();
  // Only the value is handed over, so the holder keeps the variable's name rather than the
  // element's.
  holder->ShareValue(value ? value->GetValue() : nullptr);
  return true;
}
