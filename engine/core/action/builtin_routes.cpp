#include "engine/core/action/builtin_routes.h"

#include <vector>

#include "engine/core/autoimage/auto_image.h"

namespace {

// One line per route, each from the folder that answers it:
//   {"/prefix", ShowSomething},
const std::vector<BuiltinRoute>& Routes() {
  static const std::vector<BuiltinRoute> routes = {
      {"/autoimage", ShowAutoImage},
  };
  return routes;
}

}  // namespace

const BuiltinRoute* FindBuiltinRoute(std::string_view path) {
  for (const BuiltinRoute& route : Routes()) {
    if (path.substr(0, route.prefix.size()) == route.prefix) return &route;
  }
  return nullptr;
}
