// The engine's own action handler: what every request meets before a page
// runs. It decides by method and path:
// - GET, POST and HEAD go on; another method goes to the application's
//   component "http_<method>" (lower case) when there is one, else OPTIONS
//   is answered with the methods served and anything else with 405;
// - a path that is not acceptable (action_path.h) is refused with 403;
// - a built-in route (builtin_routes.h) answers its paths itself;
// - outside "/public/" (or as the serving component's "auth" says) the
//   session must be logged in and, when the application keeps rights, its
//   user must have read or write rights on the path;
// - the rest is served by the page resource of the path (or the
//   component's object).
//
// It holds no state, so all request threads share the one instance.
#pragma once

#include "engine/core/cache/gcache_obj.h"
#include "engine/core/global/gaction.h"
#include "engine/core/request/ghttp_request.h"

class BuiltinAction : public GAction {
 public:
  bool RunAction(ThreadRequest& request, const GStr& path) override;
  // The system-information area (engine/core/sysinfo).
  void ViewSysinfo(ThreadRequest& request, const GStr& path) override;

  // "200 OK" with the methods the engine serves, no body.
  static void DoOptions(GHttpRequest& request, const GStr& path);
  // Serves `path` by the page resource of `object` (a component's), or of
  // the path itself without one; the resource's result. A path no resource
  // serves is 404 (H015).
  static bool ViewHtmlFile(GHttpRequest& request, const GStr& path, GCacheObj* object);
};
