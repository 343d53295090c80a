// The module's directives.
//
//   SetHandler strovane       (httpd's own, in a <Location>: the requests below
//                              it go to the engine)
//   StrovaneInstance NAME     (server or virtual host: the engine instance,
//                              its settings key; required)
//
// One engine runs per child process, so every server of the configuration
// names the same instance; a virtual host without the directive inherits it.
// The check runs before the server starts (also under "apache2 -t").
#pragma once

#include "engine/httpd/module/httpd_api.h"

struct StrovaneServerConfig {
  const char* instance = nullptr;  // null: not given here
};

const StrovaneServerConfig& ServerConfig(const server_rec* server);

extern const command_rec kStrovaneDirectives[];
void* CreateServerConfig(apr_pool_t* pool, server_rec* server);
void* MergeServerConfig(apr_pool_t* pool, void* base, void* add);
// check_config: one instance, named.
int CheckInstanceNames(apr_pool_t* pconf, apr_pool_t* plog, apr_pool_t* ptemp, server_rec* server);
// post_config: the server runs one child process at a time, since several
// processes of one instance would each take over from the other.
int CheckOneChildProcess(apr_pool_t* pconf, apr_pool_t* plog, apr_pool_t* ptemp, server_rec* server);
