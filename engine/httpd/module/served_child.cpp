#include "engine/httpd/module/served_child.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/registry/product_policy.h"
#include "engine/httpd/mapping/log_lines.h"
#include "engine/httpd/module/module_config.h"
#include "engine/httpd/module/module_log.h"
#include "engine/httpd/mapping/served_extension.h"
#include "platform/machine/heap_tuning.h"
#include "platform/text/codepage.h"

namespace {

ServedChild* current_child = nullptr;

// Logs an engine text (UTF-8, several lines) under `heading`: the heading
// with the first line, then each further line indented, one entry each.
void LogEngineText(server_rec* server, const std::string& heading, const std::string& text) {
  const std::vector<std::string> lines = LogLines(text);
  ap_log_error(APLOG_MARK, APLOG_ERR, 0, server, "%s: %s", heading.c_str(), lines.empty() ? "" : lines[0].c_str());
  for (size_t i = 1; i < lines.size(); ++i) ap_log_error(APLOG_MARK, APLOG_ERR, 0, server, "  %s", lines[i].c_str());
}

}  // namespace

ServedChild::ServedChild(server_rec* server, std::unique_ptr<ExtensionEntry> extension)
    : server_(server), extension_(std::move(extension)), completions_(std::make_unique<CompletionThread>()) {}

void ServedChild::Start(apr_pool_t* child_pool, server_rec* server) {
  const char* instance = ServerConfig(server).instance;
  // The module is the program here: the registry files are this product's
  // before anything reads them.
  InstallProductPolicy();
  std::string heap_failure;
  if (!platform::TuneHeap(heap_failure)) LogEngineText(server, "Cannot tune the heap", heap_failure);
  try {
    current_child = new ServedChild(server, MakeServedExtension());
    apr_pool_cleanup_register(child_pool, nullptr, Stop, apr_pool_cleanup_null);
    const std::string failure = current_child->extension_->Start(instance);
    if (!failure.empty()) LogEngineText(server, "Strovane instance " + std::string(instance) + " did not start", failure);
  } catch (const std::exception& e) {
    LogEngineText(server, "Strovane instance " + std::string(instance) + " did not start", e.what());
    // Half made, it cannot answer: requests are refused with 503.
    if (current_child != nullptr) current_child->extension_.reset();
  }
}

ServedChild* ServedChild::Current() { return current_child; }

void ServedChild::ReportUnhealthy(const char* text) {
  const std::string report = platform::Cp1252ToUtf8(text != nullptr ? text : "");
  if (reported_.First(report)) {
    LogEngineText(server_, "Strovane instance " + std::string(ServerConfig(server_).instance) + " reports itself unhealthy",
                  report);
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
