/*
 * Reads the instance name from the configuration, passes it down to virtual hosts and stops the
 * start when the setup cannot work. Each server has its own StrovaneServerConfig, made in httpd's
 * pool, filled by the directive and then merged with the main server's. The two checks read the
 * merged result, so they see inherited names as well.
 */
#include "engine/httpd/module/module_config.h"

#include <cstring>
#include <new>

#include "engine/httpd/module/httpd_api.h"
#include "engine/httpd/module/module_log.h"

namespace {

const char* SetInstance(cmd_parms* cmd, void*, const char* name) {
  if (*name == '\0') return "StrovaneInstance needs the name of an engine instance";
  for (const char* c = name; *c != '\0'; ++c) {
    // The cast keeps bytes from 0x80 up, such as those of a UTF-8 name, from counting as negative
    // and so as control characters where char is signed.
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F || *c == '\\') {
      return "StrovaneInstance: an instance name holds no control characters and no \"\\\"";
    }
  }
  auto* config = static_cast<StrovaneServerConfig*>(ap_get_module_config(cmd->server->module_config, &strovane_module));
  // Copied into the configuration's pool, so the name lives as long as the configuration that
  // points to it.
  config->instance = apr_pstrdup(cmd->pool, name);
  return nullptr;
}

}  // namespace

const command_rec kStrovaneDirectives[] = {
    // httpd's C++ form of the table takes the handler as a function of no
    // arguments; it calls it with the arguments TAKE1 says.
    AP_INIT_TAKE1("StrovaneInstance", reinterpret_cast<cmd_func>(reinterpret_cast<void (*)()>(SetInstance)), nullptr, RSRC_CONF,
                  "the engine instance this server runs (its settings key)"),
    {nullptr, nullptr, nullptr, 0, RAW_ARGS, nullptr},
};

const StrovaneServerConfig& ServerConfig(const server_rec* server) {
  return *static_cast<const StrovaneServerConfig*>(ap_get_module_config(server->module_config, &strovane_module));
}

void* CreateServerConfig(apr_pool_t* pool, server_rec*) {
  // The pool releases this memory without running a destructor, so the struct must not gain
  // members that need one, such as a std::string.
  return new (apr_pcalloc(pool, sizeof(StrovaneServerConfig))) StrovaneServerConfig();
}

void* MergeServerConfig(apr_pool_t* pool, void* base, void* add) {
  auto* merged = static_cast<StrovaneServerConfig*>(CreateServerConfig(pool, nullptr));
  const auto* from_add = static_cast<const StrovaneServerConfig*>(add);
  // With "A" on the main server, a virtual host without the directive gets "A", and one that says
  // "B" keeps "B" for CheckInstanceNames to refuse.
  merged->instance = from_add->instance ? from_add->instance : static_cast<const StrovaneServerConfig*>(base)->instance;
  return merged;
}

int CheckInstanceNames(apr_pool_t*, apr_pool_t*, apr_pool_t*, server_rec* server) {
  const char* instance = ServerConfig(server).instance;
  // The main server itself must have a name: one given only in a virtual host does not pass, as
  // inheritance runs only downwards.
  if (instance == nullptr) {
    ap_log_error(APLOG_MARK, APLOG_STARTUP | APLOG_CRIT, 0, server,
                 "StrovaneInstance is missing: name the engine instance this server runs");
    return HTTP_INTERNAL_SERVER_ERROR;
  }
  for (const server_rec* other = server->next; other != nullptr; other = other->next) {
    const char* named = ServerConfig(other).instance;
    // A null name is skipped here; the comparison is by exact bytes, so "Main" and "main" count as
    // different.
    if (named != nullptr && std::strcmp(named, instance) != 0) {
      ap_log_error(APLOG_MARK, APLOG_STARTUP | APLOG_CRIT, 0, server,
                   "StrovaneInstance %s of the virtual host %s differs from the server's %s: one engine instance "
                   "runs per child process",
                   named, other->server_hostname ? other->server_hostname : "(unnamed)", instance);
      return HTTP_INTERNAL_SERVER_ERROR;
    }
  }
  return OK;
}

int CheckOneChildProcess(apr_pool_t*, apr_pool_t*, apr_pool_t*, server_rec* server) {
  int children = 0;
  // When the MPM cannot answer the query, the start goes on; only a known limit above 1 is
  // refused.
  if (ap_mpm_query(AP_MPMQ_MAX_DAEMONS, &children) == APR_SUCCESS && children > 1) {
    ap_log_error(APLOG_MARK, APLOG_STARTUP | APLOG_CRIT, 0, server,
                 "StrovaneInstance %s: the server may run %d child processes, but one engine instance needs "
                 "exactly one (mpm_event with ServerLimit 1; ThreadsPerChild sets how many requests run at once)",
                 ServerConfig(server).instance, children);
    return HTTP_INTERNAL_SERVER_ERROR;
  }
  return OK;
}
