// GAction: the built-in action handler every request passes before a page
// runs (method, path, login and rights checks). It holds no state.
//
// The request layer builds it; the application object makes one on first
// use through its virtual factory (GGlobal::CreateAction), so a host can
// put its own in place.
#pragma once

#include "engine/core/thread/thread_request.h"
#include "engine/foundation/text/gstr.h"

class GAction {
 public:
  virtual ~GAction() = default;
  // Answers `request` for `path`: true when a URL resource served it, false
  // when the action answered the request itself.
  virtual bool RunAction(ThreadRequest& request, const GStr& path) = 0;
  // Answers a path of the system-information area ("/sysinfo..."), which
  // the request hands over before any page or session is set up.
  virtual void ViewSysinfo(ThreadRequest& request, const GStr& path) = 0;
};
