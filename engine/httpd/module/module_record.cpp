// The module record httpd loads ("LoadModule strovane_module ...").
#include "engine/httpd/module/httpd_api.h"
#include "engine/httpd/module/module_config.h"
#include "engine/httpd/module/module_log.h"
#include "engine/httpd/module/request_handler.h"
#include "engine/httpd/module/served_child.h"
#include "engine/httpd/module/served_locations.h"

namespace {

void RegisterHooks(apr_pool_t*) {
  // httpd runs check_config before post_config, so CheckOneChildProcess can print the instance
  // name without testing it for null.
  ap_hook_check_config(CheckInstanceNames, nullptr, nullptr, APR_HOOK_MIDDLE);
  ap_hook_post_config(CheckOneChildProcess, nullptr, nullptr, APR_HOOK_MIDDLE);
  ap_hook_post_config(CollectServedLocations, nullptr, nullptr, APR_HOOK_MIDDLE);
  // Runs in the child process itself, not in the parent that read the configuration.
  ap_hook_child_init(ServedChild::Start, nullptr, nullptr, APR_HOOK_MIDDLE);
  // httpd offers requests to handlers in turn until one does not decline, so this one must first
  // check that the request is meant for it.
  ap_hook_handler(HandleStrovaneRequest, nullptr, nullptr, APR_HOOK_MIDDLE);
}

}  // namespace

extern "C" {
module AP_MODULE_DECLARE_DATA strovane_module = {
    STANDARD20_MODULE_STUFF,
    nullptr,  // no per-directory configuration
    nullptr,
    CreateServerConfig,
    MergeServerConfig,
    kStrovaneDirectives,
    RegisterHooks,
    AP_MODULE_FLAG_NONE,
};
}
