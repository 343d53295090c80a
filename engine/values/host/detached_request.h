// DetachedRequest: a request without a client that has variables, for
// programs that evaluate expressions and for tests.
#pragma once

#include "engine/foundation/hooks/clientless_request.h"
#include "engine/values/host/values_request.h"
#include "engine/values/scopes/scope_stack.h"

class DetachedRequest : public ClientlessRequest<ValuesRequest> {
 public:
  ScopeStack& GetScopeStack() override { return scopes; }

  ScopeStack scopes;
};
