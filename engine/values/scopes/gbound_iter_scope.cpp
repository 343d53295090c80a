#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/giter_scope.h"
#include "engine/values/scopes/scope_stack.h"

GBoundIterScope::GBoundIterScope(ScopeStack& stack, const char* name, const char* alias_name, bool strict,
                                 bool read_only)
    : GIterScope(name, alias_name, strict, read_only, &stack), stack_(stack) {}

void GBoundIterScope::Bind(ZenItem* source, const char* key_variable, const char* value_variable) {
  source_ = source;
  key_variable_ = key_variable;
  value_variable_ = value_variable;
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
