// ValuesRequest: the request being served, as the values of the expression
// language see it: the foundation's view of it, with the scope stack that
// holds its variables.
//
// The request object implements it (the per-thread object hands it out,
// values_thread.h). Counted: a caller holds a reference while it works with
// the request's variables.
#pragma once

#include "engine/foundation/hooks/request_view.h"

class ScopeStack;

class ValuesRequest : public RequestView {
 public:
  // The scopes of the request, innermost on top. Used by the request's
  // thread only.
  virtual ScopeStack& GetScopeStack() = 0;
};
