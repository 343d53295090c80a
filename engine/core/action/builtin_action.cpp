#include "engine/core/action/builtin_action.h"

#include <cstring>

#include "engine/core/action/action_path.h"
#include "engine/core/action/answers/action_answers.h"
#include "engine/core/action/builtin_routes.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/core/cache/gcache.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/pagelayer/page_layer.h"
#include "engine/core/stats/gprofile_timer.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

bool IsPlainMethod(const GStr& method) { return method == "GET" || method == "POST" || method == "HEAD"; }

// The component serving `method`; false when there is none, with the
// request answered already. An application without a component registry
// has no component for any method: OPTIONS is answered all the same.
bool FindMethodComponent(GGlobal& global, GHttpRequest& request, const GStr& path, ComponentDefinition& found) {
  refptr<GCComponents> components = global.GetComponents();
  if (components) {
    components->RethrowLoadError();
    GStr id = "http_" + request.GetMethod();
    id.MakeLower();
    if (components->FindComponent(id.c_str(), request.GetLanguage(nullptr).c_str(), found)) return true;
  }
  if (request.GetMethod() == "OPTIONS") {
    BuiltinAction::DoOptions(request, path);
  } else {
    DenyMethod(request, path);
  }
  return false;
}

// A login is needed without a session, for a request-only session (no id)
// without a user, and for a session idle past its own timeout.
bool NeedsLogin(GGlobal& global, GHttpRequest& request) {
  GSession* session = request.GetSession();
  if (session == nullptr) return true;
  if (session->GetId().empty() && !session->GetIdentity()) return true;
  return session->IsExpired(global.GetClock());
}

// Whether the session's user may read or write `path`; the application
// without rights lets every logged-in session through.
bool HasRights(GGlobal& global, GHttpRequest& request, const GStr& path) {
  GCache* cache = global.GetCache();
  refptr<GCRights> rights = cache ? dynamic_cast<GCRights*>(cache->GetObj("rights").get()) : nullptr;
  if (!rights) return true;
  refptr<IdentityNode> identity = request.GetSession()->GetIdentity();
  if (!identity) {
    TraceLine("No user...");
    return false;
  }
  // Its own node, else the nearest ancestor path's.
  refptr<RightsNode> node = rights->Find(identity->id, path.c_str(), 1);
  const RightsNode modes = node ? *node : RightsNode();
  request.SetRights(GStr::Format("%c", modes.modes[2]));
  TraceLine("Rights: [%c] [%c] [%c]", modes.modes[0], modes.modes[1], modes.modes[2]);
  return modes.modes[2] == 'R' || modes.modes[2] == 'W';
}

}  // namespace

bool BuiltinAction::RunAction(ThreadRequest& thread_request, const GStr& path) {
  auto& request = dynamic_cast<GHttpRequest&>(thread_request);
  TraceScope trace("GAction::RunAction", [&] {
    return GStr::Format("method='%s', path='%s'", request.GetMethod().c_str(), path.c_str());
  });
  GGlobal& global = *GGlobal::Current();
  GProfileTimer timer(&global.GetProfile(), nullptr);

  ComponentDefinition component;
  const bool by_component = !IsPlainMethod(request.GetMethod());
  if (by_component && !FindMethodComponent(global, request, path, component)) return false;
  CheckPath(path);
  if (!by_component) {
    if (const BuiltinRoute* route = FindBuiltinRoute(path.view())) {
      route->answer(request, path.view().substr(route->prefix.size()));
      return false;
    }
  }
  const bool check_user = by_component ? component.auth : !IsPublicPath(path);
  if (check_user) {
    if (NeedsLogin(global, request)) {
      RequestLogin(request, path);
      return false;
    }
    if (!HasRights(global, request, path)) {
      DenyAccess(request, path);
      return false;
    }
  }
  return ViewHtmlFile(request, path, component.object.get());
}

void BuiltinAction::DoOptions(GHttpRequest& request, const GStr& path) {
  TraceScope trace("GAction::DoOptions", [&] { return GStr::Format("path='%s'", path.c_str()); });
  request.HttpOK("200 OK", "Public: OPTIONS, GET, HEAD, POST\nAllow: OPTIONS, GET, HEAD, POST");
}

bool BuiltinAction::ViewHtmlFile(GHttpRequest& request, const GStr& path, GCacheObj* object) {
  TraceScope trace("GAction::ViewHtmlFile");
  std::unique_ptr<GUrlResource> resource = object != nullptr
                                               ? Pages().OpenModelResource(request, *object, false, path)
                                               : Pages().OpenResource(request, path, false);
  if (!resource) NotFound(path);
  return resource->Run();
}
