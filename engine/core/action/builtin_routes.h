// Paths the engine answers itself instead of the application (images it
// draws, for one): each route is a path prefix and the handler that gets
// the rest of the path. A route needs no login, and a component serving a
// method other than GET, POST and HEAD takes precedence over it.
#pragma once

#include <string_view>

#include "engine/core/request/ghttp_request.h"

struct BuiltinRoute {
  std::string_view prefix;
  // Answers the request; `rest` is the path after the prefix.
  void (*answer)(GHttpRequest& request, std::string_view rest);
};

// The route whose prefix begins `path` (compared case-sensitively), or null.
const BuiltinRoute* FindBuiltinRoute(std::string_view path);
