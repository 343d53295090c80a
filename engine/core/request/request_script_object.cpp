/*
 * Keeps the maker in one atomic pointer for the process. While none is installed a request's call
 * returns null and stores nothing, so a later call tries again.
 */
#include "engine/core/request/request_script_object.h"

#include <atomic>

#include "engine/core/request/ghttp_request.h"

namespace {

std::atomic<ScriptObjectMaker> installed_maker{nullptr};

}  // namespace

void InstallScriptObjectMaker(ScriptObjectMaker maker) { installed_maker.store(maker); }
ScriptObjectMaker InstalledScriptObjectMaker() { return installed_maker.load(); }

RequestScriptObject* GHttpRequest::GetScriptRequest() {
  if (!script_object_) {
    const ScriptObjectMaker maker = InstalledScriptObjectMaker();
    if (maker) script_object_ = maker(*this);
  }
  return script_object_.get();
}
