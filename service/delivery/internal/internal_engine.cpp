#include "service/delivery/internal/internal_engine.h"

#include <dlfcn.h>

#include <utility>

#include "platform/files/executable_path.h"
#include "platform/files/path_parts.h"
#include "service/config/service_identity.h"
#include "service/log/service_log.h"

namespace {

GInternalEnginePort* the_engine = nullptr;

// The module's entry. The module stays loaded for the rest of the process:
// the engine's threads and thread-local state may outlive its shut-down.
StartInternalEngineEntry LoadModule(const std::string& module) {
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    throw GStr::Format("Cannot load the module '%s' of internal URLs: %s", module.c_str(), dlerror());
  }
  void* entry = dlsym(handle, kInternalEngineEntry);
  if (entry == nullptr) {
    GStr reason = dlerror();
    dlclose(handle);
    throw GStr::Format("Cannot load the module '%s' of internal URLs: %s", module.c_str(), reason.c_str());
  }
  return reinterpret_cast<StartInternalEngineEntry>(entry);
}

}  // namespace

GInternalEngine::GInternalEngine(const GStr& application, std::function<void()> request_exit,
                                 const std::string& module)
    : request_exit_(std::move(request_exit)) {
  const StartInternalEngineEntry start_engine = LoadModule(module);
  const std::string user_agent = std::string("Kestro/") + kKestroVersion;
  const GInternalEngineStart start{application.c_str(), user_agent.c_str(),
                                   [](void* self) { static_cast<GInternalEngine*>(self)->request_exit_(); }, this};
  std::string failure;
  engine_ = start_engine(start, failure);
  if (engine_ == nullptr) throw GStr(std::string_view(failure));
  the_engine = engine_;
  log_message(kLogInfo, "Strovane engine of application '%s' started", application.c_str());
}

GInternalEngine::~GInternalEngine() {
  the_engine = nullptr;
  delete engine_;
}

std::string GInternalEngine::InternalEngineModulePath() {
  // Always a path, never a bare name, which the loader would look for in its own directories.
  return platform::DirectoryOf(platform::CurrentExecutablePath()) + "/" + kInternalEngineModule;
}

GInternalEnginePort* TheInternalEngine() { return the_engine; }
