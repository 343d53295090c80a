#include "engine/funcs/iteration/loop_variable.h"

#include "engine/foundation/text/cp1252_chars.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/giter_scope.h"
#include "engine/values/scopes/scope_stack.h"

LoopVariable::LoopVariable(ScopeStack& stack, GIterScope& scope, const GStr& name, bool force)
    : stack_(stack),
      scope_(scope),
      name_(name),
      force_(force),
      plain_word_(!name.IsEmpty() && name.view().find_first_of(".:") == std::string_view::npos &&
                  !cp1252::HasUpper(name.view())) {}

void LoopVariable::Bind(const ZenItem& element) {
  if (node_) {
    scope_.CheckSanity();
    const GScope* target = scope_.GetAliasTarget();
    // The node is read only once its variables are known unchanged: a round
    // that deleted the variable freed it.
    if (target && target->GetOwnVariables() == variables_ && variables_->GetChangeStamp() == variables_stamp_) {
      ZenItem* holder = node_->GetItem().get();
      if (holder && holder->HasName() && holder->GetName() == node_->GetName()) {
        holder->ShareValue(element.GetValue());
        return;
      }
    }
  }
  // The store copies from the holder; it never changes it.
  stack_.SetVariable(name_.c_str(), const_cast<ZenItem*>(&element), force_);
  Hold();
}

void LoopVariable::Hold() {
  node_ = nullptr;
  const GScope* target = scope_.GetAliasTarget();
  // A store that a read-only scope refuses unforced must go through the
  // stack every round, to be refused there.
  if (!plain_word_ || !target || (!force_ && (scope_.IsReadOnly() || target->IsReadOnly()))) return;
  const ZenHash* variables = target->GetKeepableVariables();
  if (!variables) return;
  node_ = variables->Find(name_.view());
  variables_ = variables;
  variables_stamp_ = variables->GetChangeStamp();
}
