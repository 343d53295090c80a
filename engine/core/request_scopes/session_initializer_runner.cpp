/*
 * Runs a session's initializer page on the calling thread's current request. RunSessionInitializer
 * puts the session and its identity on the request, has RunInitializerPage run the page the
 * request's parameter names, and then puts the former ones back unless `keep` is set.
 * InstallSessionInitializerRunner hands that function to the session code as its callback.
 */
#include "engine/core/request_scopes/session_initializer_runner.h"

#include <vector>

#include "engine/core/global/gglobal.h"
#include "engine/core/pagelayer/page_layer.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request_scopes/gglobal_scope.h"
#include "engine/core/request_scopes/gparam_scope.h"
#include "engine/core/request_scopes/greq_scope.h"
#include "engine/core/session/session_initializer.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/buffers/gdatabuffer.h"

namespace {

// The initializer page at `path`, run included with the template scopes,
// its output captured and dropped.
void RunInitializerPage(GHttpRequest& request, GGlobal& global, GSession& session, const GStr& path) {
  const bool strict = request.GetParamInt("strict_varscopes") != 0;
  ScopeStack& stack = request.GetScopeStack();
  // Holds a reference to each scope for the whole run. It is declared before `pushed`, so the
  // guards are gone before these references are dropped.
  const std::vector<refptr<GScope>> scopes = {
      new GGlobalScope(),
      global.GetApplicationScope().get(),
      &session.Scope(),
      new GReqScope(&request, false, false),
      new GParamScope("param", strict, true),
      new GScope("handler", nullptr, strict),
      new GScope("var", nullptr, strict),
  };
  std::vector<std::unique_ptr<GScopeGuard>> pushed;
  for (const refptr<GScope>& scope : scopes) pushed.push_back(std::make_unique<GScopeGuard>(stack, scope.get()));

  refptr<GDataBuffer> captured = new GDataBuffer();
  // The earlier target is kept by reference and put back on both ways out, normal and throwing, so
  // that `captured` does not stay the request's target.
  refptr<GDataBuffer> previous_capture = request.SetCapture(captured.get());
  try {
    std::unique_ptr<GUrlResource> page = Pages().OpenResource(request, path, true);
    if (page) page->Run();
  } catch (...) {
    request.SetCapture(previous_capture.get());
    throw;
  }
  request.SetCapture(previous_capture.get());
}

void RunSessionInitializer(GSession& session, bool keep) {
  GGlobal* global = GGlobal::Current();
  GThread* thread = global ? global->GetThread(false) : nullptr;
  refptr<ThreadRequest> current = thread ? thread->GetReq() : nullptr;
  GHttpRequest* request = dynamic_cast<GHttpRequest*>(current.get());
  // Without a global, a thread or an HTTP request on it there is nothing to run on, and the call
  // does nothing.
  if (!request) return;

  refptr<GSession> previous_session = request->RestoreSession(&session);
  refptr<IdentityNode> identity = session.GetIdentity();
  // A session without identity leaves the request's own in place, which is why give_back tests
  // `identity` too.
  refptr<IdentityNode> previous_identity = identity ? request->SetIdentity(identity) : nullptr;
  // With `keep` the session and identity stay on the request, even when the page throws.
  const auto give_back = [&] {
    if (keep) return;
    request->RestoreSession(previous_session);
    if (identity) request->SetIdentity(previous_identity);
  };
  try {
    const GStr path = request->GetParam("session_initializer");
    if (!path.IsEmpty()) RunInitializerPage(*request, *global, session, path);
  } catch (...) {
    give_back();
    throw;
  }
  give_back();
}

}  // namespace

void InstallSessionInitializerRunner() { InstallSessionInitializer(&RunSessionInitializer); }
