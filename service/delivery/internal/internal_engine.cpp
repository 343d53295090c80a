#include "service/delivery/internal/internal_engine.h"

#include "engine/host/host_layers.h"
#include "service/log/service_log.h"

namespace {

GInternalHost* the_host = nullptr;

}  // namespace

GInternalEngine::GInternalEngine(const GStr& application) {
  InstallEngineHostLayers();
  global_ = std::make_unique<GGlobal>(true, application.c_str());
  global_->AttachThread();  // the start-up's own state belongs to the thread that runs the requests
  if (!global_->Init()) {
    throw GStr::Format("The Strovane engine of application '%s' did not start:\n\t%s", application.c_str(),
                       global_->GetStartFailure().c_str());
  }
  GGlobal& engine = *global_;
  host_ = std::make_unique<GInternalHost>([&engine](EXTENSION_CONTROL_BLOCK* ecb) { return engine.ProcessRequest(ecb); });
  the_host = host_.get();
  log_message(kLogInfo, "Strovane engine of application '%s' started", application.c_str());
}

GInternalEngine::~GInternalEngine() {
  the_host = nullptr;
  host_.reset();
  global_->Shutdown();
  global_.reset();
}

GInternalHost* TheInternalHost() { return the_host; }
