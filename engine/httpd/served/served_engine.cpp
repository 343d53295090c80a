#include "engine/httpd/served/served_engine.h"

#include "engine/cli/cli_request.h"
#include "engine/core/global/gglobal.h"
#include "engine/host/host_layers.h"

namespace {

// Once per process, before the first application object: a child may make
// another engine while the threads of an earlier one still read the layers.
void InstallHostLayersOnce() {
  static const bool installed = [] {
    InstallEngineHostLayers();
    return true;
  }();
  (void)installed;
}

}  // namespace

ServedEngine::ServedEngine(bool hosted, const char* name) {
  InstallHostLayersOnce();
  global_ = std::make_unique<GGlobal>(hosted, name);
  global_->AttachThread();  // the start's request belongs to this thread's state
}

ServedEngine::~ServedEngine() { global_->Shutdown(); }

bool ServedEngine::Init() {
  ScopedCliRequest start;
  return global_->Init();
}

GStr ServedEngine::GetStartFailure() { return global_->GetStartFailure(); }

DWORD ServedEngine::ProcessRequest(EXTENSION_CONTROL_BLOCK* ecb) { return global_->ProcessRequest(ecb); }
