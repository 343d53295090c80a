#include "engine/values/scopes/giter_scope.h"

#include <cmath>

#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/loop_conditions.h"

GIterScope::GIterScope(const char* name, const char* alias_name, bool strict, bool read_only, ScopeStack* stack)
    : GScope(name, alias_name, strict, read_only, stack) {}

bool GIterScope::First() {
  iteration_ = 1;
  const refptr<ZenItem> iter = GetVariable("iter", -1);
  if (!iter || iter->GetType() != ZEN_NUMBER) {
    ZenItem one(1.0, 0);
    SetVariable("iter", &one, true);
  }
  return ConditionHolds(init_condition_, "initcond");
}

bool GIterScope::Next() {
  ++iteration_;
  // Where the get reads nothing but a scope's variables, "iter" is found
  // there directly, without reading the name as a path.
  refptr<ZenItem> iter;
  if (const ZenHash* variables = GetKeepableVariables()) {
    if (const GVarNode* node = IterNodeIn(*variables)) iter = node->GetItem();
  } else {
    iter = GetVariable("iter", -1);
  }
  if (iter && iter->GetType() == ZEN_NUMBER) {
    iter->SetNumber(std::trunc(iter->GetNumber()) + 1, 0);
    static const GStr kIter("iter");
    iter->SetName(&kIter);  // the setter dropped the name; the text is shared, not made again
  } else {
    ZenItem number(static_cast<double>(iteration_), 0);
    SetVariable("iter", &number, true);
  }
  return ConditionHolds(iter_condition_, "itercond");
}

const GVarNode* GIterScope::IterNodeIn(const ZenHash& variables) {
  // A change stamp is never drawn twice, so an unchanged stamp also means
  // the same hash, not a new one at the same address.
  if (&variables != iter_variables_ || variables.GetChangeStamp() != iter_variables_stamp_) {
    iter_node_ = variables.Find("iter");
    iter_variables_ = &variables;
    iter_variables_stamp_ = variables.GetChangeStamp();
  }
  return iter_node_;
}

bool GIterScope::ConditionHolds(const GStr& text, const char* attribute) const {
  if (!GetStack() || text.IsEmpty()) return true;
  const LoopConditionEvaluator evaluate = CurrentLoopConditionEvaluator();
  return evaluate && evaluate(text, attribute);
}
