// The error handlers a page registers per error code: the request's
// "handler" scope maps a code ("H015"), a code family ("H01*", "H*") or "*"
// to a handler entry (procedure, source file, argument).
#include <memory>

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/parts/error_handler_call.h"
#include "engine/pages/parts/gpage_part.h"
#include "engine/values/model/error_values.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"

namespace {

// The entry for `code`: its own key first, then ever shorter families (a
// '*' for the last character), down to "*"; null when no key names a list.
refptr<ZenItem> FindHandlerEntry(GScope& handlers, const GStr& code) {
  GStr key = code;
  for (;;) {
    refptr<ZenItem> entry = handlers.GetVariable(key.c_str(), -1);
    if (entry && entry->GetType() == ZEN_LIST) return entry;
    key.Remove('*');
    if (key.IsEmpty()) return nullptr;
    key.SetAt(key.GetLength() - 1, '*');
  }
}

// While the handler of `code` runs, the handler scope's variable of that
// exact code is an empty list, so that the same error raised inside the
// handler finds no handler; afterwards it is as before.
class HandlerGuard {
 public:
  HandlerGuard(GScope& handlers, const GStr& code) : handlers_(handlers), code_(code) {
    if (refptr<ZenItem> current = handlers.GetVariable(code.c_str(), -1)) saved_ = new ZenItem(*current);
    ZenItem empty;
    empty.SetList();
    handlers_.SetVariable(code_.c_str(), &empty, true);
  }
  ~HandlerGuard() {
    if (saved_) {
      handlers_.SetVariable(code_.c_str(), saved_.get(), true);
    } else {
      handlers_.UnsetVariable(code_.c_str(), true, -1);
    }
  }
  HandlerGuard(const HandlerGuard&) = delete;
  HandlerGuard& operator=(const HandlerGuard&) = delete;

 private:
  GScope& handlers_;
  const GStr code_;
  refptr<ZenItem> saved_;
};

// The error's attributes as the variables of a scope of no name.
refptr<GScope> AttributeScope(const GErrMsg& error, ScopeStack& stack) {
  refptr<GScope> scope = new GScope(nullptr, nullptr, false, false, &stack);
  for (const ErrorAttribute& attribute : error.Attributes().All()) {
    refptr<ZenItem> value = AttributeItem(attribute);
    scope->SetVariable(attribute.name.c_str(), value.get(), true);
  }
  return scope;
}

}  // namespace

bool GPagePart::CallErrorHandler(GErrMsg& error, GHttpRequest& request) {
  GScope* handlers = request.FindScope("handler", nullptr);
  if (!handlers) return false;
  const GStr code = error.GetCode();
  TraceScope trace("GPagePart::CallErrorHandler", [&] { return GStr::Format("code=%s", code.c_str()); });
  const refptr<ZenItem> entry = FindHandlerEntry(*handlers, code);
  if (!entry || entry->GetListCount() != 3) return false;
  const ErrorHandlerRunner runner = CurrentErrorHandlerRunner();
  if (!runner) return false;

  ErrorHandlerCall call;
  call.procedure = entry->GetListItem(0)->GetString();
  call.source_file = entry->GetListItem(1)->GetString();
  const refptr<ZenItem> argument = entry->GetListItem(2);
  if (argument->GetType() == ZEN_STRING) call.argument = argument->GetString();
  call.code = code;
  call.error = ToHash(error);

  HandlerGuard guard(*handlers, code);
  try {
    const refptr<GScope> attributes = AttributeScope(error, request.GetScopeStack());
    GScopeGuard pushed(request.GetScopeStack(), attributes.get());
    runner(*this, call, request);
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> failure(raised);
    failure->GetError()->AddDebugInfo(
        GStr::Format("Exception caught when trying to call the handler for '%.64s'.", code.c_str()).c_str());
    if (failure->MarkHandled()) {
      try {
        request.HandleError(failure->GetError(), this);
      } catch (GFatalExc* reporting) {
        delete reporting;
      }
    }
    return false;
  }
  return true;
}
