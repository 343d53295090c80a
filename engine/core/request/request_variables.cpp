// Variables by "scope::name" and the request's scope stack.
#include <typeinfo>

#include "engine/core/request/ghttp_request.h"
#include "engine/values/scopes/result_set_scope.h"

// Hands variable and scope calls on to the request's scope stack, which does the lookup; PopScope
// also calls UpdateStats once the scope is gone.
refptr<ZenItem> GHttpRequest::GetVariable(const char* name, int strictness) {
  return scopes_.GetVariable(name, strictness);
}

bool GHttpRequest::SetVariable(const char* name, ZenItem* item, bool force) {
  return scopes_.SetVariable(name, item, force);
}

bool GHttpRequest::DeleteVariable(const char* name, bool force, int strictness) {
  return scopes_.DeleteVariable(name, force, strictness);
}

GScope* GHttpRequest::FindScope(const char* name, const GScope* below) { return scopes_.FindScope(name, below); }

// Depth 0 is the top of the stack, so with nested result sets the innermost one is returned; null
// when there is none.
GScope* GHttpRequest::FindSQLScope() {
  for (int depth = 0; depth < scopes_.GetDepth(); ++depth) {
    GScope* scope = scopes_.GetScope(depth);
    scope->CheckSanity();
    if (dynamic_cast<ResultSetScope*>(scope)) return scope;
  }
  return nullptr;
}

void GHttpRequest::PushScope(GScope* scope) { scopes_.PushScope(scope); }

void GHttpRequest::PopScope() {
  scopes_.PopScope();
  UpdateStats();
}
