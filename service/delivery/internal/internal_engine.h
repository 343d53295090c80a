// The Strovane engine inside the service: made and started when a section
// (an active one or a drive's template) delivers to an internal URL, and
// shut down when the service stops, after the sections. While it runs, its
// host (internal_host.h) is the process's, which internal deliveries use.
#pragma once

#include <memory>

#include "engine/core/global/gglobal.h"
#include "engine/foundation/text/gstr.h"
#include "service/delivery/internal/internal_host.h"

class GInternalEngine {
 public:
  // Starts the engine of the application `application` (its settings key
  // below "SOFTWARE\Tuvik Software\Strovane") as the engine proper, on the
  // calling thread, which runs its requests from then on. A start that fails
  // throws the GStr "The Strovane engine of application '%s' did not start:\n\t%s"
  // with the engine's halt text, which stops the service's start-up.
  explicit GInternalEngine(const GStr& application);
  ~GInternalEngine();
  GInternalEngine(const GInternalEngine&) = delete;
  GInternalEngine& operator=(const GInternalEngine&) = delete;

 private:
  std::unique_ptr<GGlobal> global_;
  std::unique_ptr<GInternalHost> host_;
};

// The host of the running engine; null when none runs.
GInternalHost* TheInternalHost();
