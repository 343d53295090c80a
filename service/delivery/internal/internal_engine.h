// The Strovane engine inside the service: started when a section (an active
// one or a drive's template) delivers to an internal URL, and shut down when
// the service stops, after the sections. The engine lives in the module of
// internal URLs (kestro-internal.so beside the program, port/), which is
// loaded then and only then; while it runs, internal deliveries reach it
// through TheInternalEngine().
#pragma once

#include <functional>
#include <string>

#include "engine/foundation/text/gstr.h"
#include "service/delivery/internal/port/internal_engine_port.h"

class GInternalEngine {
 public:
  // Loads `module` and starts the engine of the application `application`
  // (its settings key below "SOFTWARE\Tuvik Software\Strovane") on the
  // calling thread, which runs its requests from then on. `request_exit` is
  // called when the engine asks the process to end in order. A module that
  // cannot be loaded throws the GStr "Cannot load the module '%s' of internal
  // URLs: %s" (path and the loader's reason); a start that fails throws "The
  // Strovane engine of application '%s' did not start:\n\t%s" with the
  // engine's halt text. Both stop the service's start-up.
  GInternalEngine(const GStr& application, std::function<void()> request_exit,
                  const std::string& module = InternalEngineModulePath());
  ~GInternalEngine();
  GInternalEngine(const GInternalEngine&) = delete;
  GInternalEngine& operator=(const GInternalEngine&) = delete;

  // The module beside the running program.
  static std::string InternalEngineModulePath();

 private:
  std::function<void()> request_exit_;
  GInternalEnginePort* engine_ = nullptr;
};

// The running engine; null when none runs.
GInternalEnginePort* TheInternalEngine();
