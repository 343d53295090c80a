#include "engine/httpd/module/served_child.h"

#include <exception>
#include <utility>

#include "engine/foundation/registry/product_policy.h"
#include "engine/httpd/module/module_config.h"
#include "engine/httpd/module/module_log.h"
#include "engine/httpd/module/served_extension.h"
#include "platform/codepage.h"

namespace {

ServedChild* current_child = nullptr;

}  // namespace

ServedChild::ServedChild(server_rec* server, std::unique_ptr<ExtensionEntry> extension)
    : server_(server), extension_(std::move(extension)), completions_(std::make_unique<CompletionThread>()) {}

void ServedChild::Start(apr_pool_t* child_pool, server_rec* server) {
  const char* instance = ServerConfig(server).instance;
  // The module is the program here: the registry files are this product's
  // before anything reads them.
  InstallProductPolicy();
  try {
    current_child = new ServedChild(server, MakeServedExtension());
    apr_pool_cleanup_register(child_pool, nullptr, Stop, apr_pool_cleanup_null);
    if (current_child->extension_ == nullptr) {
      ap_log_error(APLOG_MARK, APLOG_ERR, 0, server,
                   "Strovane instance %s: this build of the module serves no engine; requests are refused with 503",
                   instance);
      return;
    }
    const std::string failure = current_child->extension_->Start(instance);
    if (!failure.empty()) {
      ap_log_error(APLOG_MARK, APLOG_ERR, 0, server, "Strovane instance %s did not start: %s", instance,
                   failure.c_str());
    }
  } catch (const std::exception& e) {
    ap_log_error(APLOG_MARK, APLOG_ERR, 0, server, "Strovane instance %s did not start: %s", instance, e.what());
  }
}

ServedChild* ServedChild::Current() { return current_child; }

void ServedChild::ReportUnhealthy(const char* text) {
  const std::string report = platform::Cp1252ToUtf8(text != nullptr ? text : "");
  if (reported_.First(report)) {
    ap_log_error(APLOG_MARK, APLOG_ERR, 0, server_, "Strovane instance %s reports itself unhealthy: %s",
                 ServerConfig(server_).instance, report.c_str());
  }
}

apr_status_t ServedChild::Stop(void*) {
  ServedChild* child = current_child;
  current_child = nullptr;
  if (child == nullptr) return APR_SUCCESS;
  try {
    // The completions call into the extension: they end before it does.
    child->completions_.reset();
    if (child->extension_) child->extension_->Stop();
  } catch (const std::exception& e) {
    ap_log_error(APLOG_MARK, APLOG_ERR, 0, child->server_, "Strovane: stopping the instance failed: %s", e.what());
  }
  delete child;
  return APR_SUCCESS;
}
