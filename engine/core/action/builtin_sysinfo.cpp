/*
 * Forwards to the global ViewSysinfo; without the leading :: the method would call itself.
 */
#include "engine/core/action/builtin_action.h"
#include "engine/core/sysinfo/sysinfo.h"

void BuiltinAction::ViewSysinfo(ThreadRequest& request, const GStr& path) {
  ::ViewSysinfo(dynamic_cast<GHttpRequest&>(request), path);
}
