#include "engine/values/scopes/giter_scope.h"

#include <cmath>

#include "engine/values/model/zen_item.h"

GIterScope::GIterScope(const char* name, const char* alias_name, bool strict, bool read_only, ScopeStack* stack)
    : GScope(name, alias_name, strict, read_only, stack) {}

bool GIterScope::First() {
  iteration_ = 1;
  const refptr<ZenItem> iter = GetVariable("iter", -1);
  if (!iter || iter->GetType() != ZEN_NUMBER) {
    ZenItem one(1.0, 0);
    SetVariable("iter", &one, true);
  }
  return true;
}

bool GIterScope::Next() {
  ++iteration_;
  const refptr<ZenItem> iter = GetVariable("iter", -1);
  if (iter && iter->GetType() == ZEN_NUMBER) {
    iter->SetNumber(std::trunc(iter->GetNumber()) + 1, 0);
    iter->SetLowerName("iter");  // the setter dropped the name
  } else {
    ZenItem number(static_cast<double>(iteration_), 0);
    SetVariable("iter", &number, true);
  }
  return true;
}
