// The engine as mod_strovane serves it: the application object of one
// instance, made "with a module" on the child process's start thread, with
// the layers every host installs before it (engine/host/host_layers.h).
// Its start runs under a request without a client, so that a failed start's
// texts read as they would in a page. Served through ApplicationExtension; destroying it shuts
// the engine down in its own order (GGlobal::Shutdown first).
#pragma once

#include <memory>

#include "engine/core/ecb/extension_control_block.h"
#include "engine/foundation/text/gstr.h"

class GGlobal;

class ServedEngine {
 public:
  // `name`: the instance (its settings key), in 1252.
  ServedEngine(bool hosted, const char* name);
  ~ServedEngine();
  ServedEngine(const ServedEngine&) = delete;
  ServedEngine& operator=(const ServedEngine&) = delete;

  bool Init();
  GStr GetStartFailure();
  DWORD ProcessRequest(EXTENSION_CONTROL_BLOCK* ecb);

 private:
  std::unique_ptr<GGlobal> global_;
};
