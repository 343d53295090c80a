/*
 * Builds and throws the errors of scopes and the scope stack. The S errors fill a GErrMsg and pass
 * it to RaiseFunc, which throws a GFuncExc; the W errors throw a GFatalExc. Both are thrown as
 * pointers from new, so a handler that swallows one must delete it, as GScopeGuard does.
 */
#include "engine/values/scopes/scope_errors.h"

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/application_hooks.h"

namespace {

[[noreturn]] void RaiseFunc(GErrMsg* error) {
  // Holds the message until the throw unwinds this frame, so it is released even if building the
  // exception fails.
  const refptr<GErrMsg> held = error;
  throw new GFuncExc(error);
}

}  // namespace

void RaiseNoSuchVariable(const GStr& scope, const char* var) {
  auto* error = new GErrMsg('S', 41);
  error->SetAttr("scope", scope);
  error->SetAttr("var", var);
  RaiseFunc(error);
}

void RaiseReadOnlyScope(const GStr& scope) {
  auto* error = new GErrMsg('S', 46);
  error->SetAttr("scope", scope);
  RaiseFunc(error);
}

void RaiseIndexOutOfRange(int index, const GStr& array, int length, const GStr& varref) {
  auto* error = new GErrMsg('S', 53);
  error->SetAttrNumber("idx", index);
  error->SetAttr("array", array);
  error->SetAttrNumber("length", length);
  error->SetAttr("varref", varref);
  RaiseFunc(error);
}

void RaisePropertyRefused() {
  auto* error = new GErrMsg('S', 4);
  error->SetAttr("errmsg", "Unable to set property value");
  RaiseFunc(error);
}

void RaiseIllegalScope(const char* var) {
  auto* error = new GErrMsg('S', 25);
  error->SetAttr("var", var);
  RaiseFunc(error);
}

void RaiseNoScope(const char* var, const GStr& scope_name) {
  auto* error = new GErrMsg('S', 26);
  error->SetAttr("var", var);
  error->SetAttr("scopename", scope_name);
  RaiseFunc(error);
}

void RaiseNoVariable(const char* var) {
  auto* error = new GErrMsg('S', 27);
  error->SetAttr("var", var);
  RaiseFunc(error);
}

void RaiseTooManyScopes(int limit) {
  const refptr<GErrMsg> error = new GErrMsg('W', 7);
  error->SetAttrNumber("limit", limit);
  throw new GFatalExc(error.get());
}

void RaiseMutexTimeout(const char* source, int line) {
  const GStr location = GStr::Format("%s:%d", source, line);
  // The application gets the first chance to raise. Without one, or if its hook returns, the W002
  // below is thrown, which keeps the [[noreturn]] promise.
  if (ApplicationHooks* application = Application()) application->ThrowMutexTimeout(location);
  const refptr<GErrMsg> error = new GErrMsg('W', 2, nullptr, location);
  error->SetAttr("threadinfo", "");
  throw new GFatalExc(error.get());
}
