#include "engine/httpd/served/served_engine.h"

#include "engine/cli/cli_request.h"
#include "engine/core/action/action_layer.h"
#include "engine/core/background/background_thread.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/request_scopes/session_initializer_runner.h"
#include "engine/db/layer/database_layer.h"

namespace {

// The layers every served engine uses: installed once per process, before
// the first application object.
void InstallHostLayers() {
  static const bool installed = [] {
    InstallDatabaseLayer();
    InstallBackgroundThread();
    InstallActionLayer();  // with the request layer
    InstallSessionInitializerRunner();
    return true;
  }();
  (void)installed;
}

}  // namespace

ServedEngine::ServedEngine(bool hosted, const char* name) {
  InstallHostLayers();
  global_ = std::make_unique<GGlobal>(hosted, name);
  global_->AttachThread();  // the start's request belongs to this thread's state
}

ServedEngine::~ServedEngine() = default;

bool ServedEngine::Init() {
  ScopedCliRequest start;
  return global_->Init();
}

GStr ServedEngine::GetHaltText() { return global_->GetHaltText(); }

DWORD ServedEngine::ProcessRequest(EXTENSION_CONTROL_BLOCK* ecb) { return global_->ProcessRequest(ecb); }
