// DetachedRequest: a request without a client, for work outside requests
// (programs that evaluate expressions, tests): only its variables. It has
// no headers, parameters or path, and keeps no errors.
#pragma once

#include "engine/values/host/values_request.h"
#include "engine/values/scopes/scope_stack.h"

class DetachedRequest : public ValuesRequest {
 public:
  bool GetHeader(const char*, GStr&) override { return false; }
  GStr GetParam(const char*) override { return GStr(); }
  GStr GetUrlPath() override { return GStr(); }
  GStr GetQueryString() override { return GStr(); }
  GStr GetLanguage() override { return GStr(); }
  void AddError(const refptr<GErrMsg>&) override {}
  ScopeStack& GetScopeStack() override { return scopes; }

  ScopeStack scopes;
};
