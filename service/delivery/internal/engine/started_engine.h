// The Strovane engine inside the service, on the module's side: started for
// the application that the internal URLs name, with the host
// (internal_host.h) in front of it, and shut down when the service deletes it
// (after its sections). What the service sees of it is the port
// (service/delivery/internal/port).
#pragma once

#include <memory>
#include <string>

#include "engine/core/global/gglobal.h"
#include "service/delivery/internal/engine/internal_host.h"
#include "service/delivery/internal/port/internal_engine_port.h"

class GStartedEngine final : public GInternalEnginePort {
 public:
  // Starts the engine of `start.application` as the engine proper, on the
  // calling thread, which runs its requests from then on. A start that fails
  // throws the GStr "The Strovane engine of application '%s' did not
  // start:\n\t%s" with the engine's halt text.
  explicit GStartedEngine(const GInternalEngineStart& start);
  ~GStartedEngine() override;
  GStartedEngine(const GStartedEngine&) = delete;
  GStartedEngine& operator=(const GStartedEngine&) = delete;

  bool Deliver(const std::string& path, const std::string& body, const char* credentials, const char* content_type,
               GInternalAnswer& answer, std::string& failure) override;

 private:
  std::unique_ptr<GGlobal> global_;
  std::unique_ptr<GInternalHost> host_;
};

// The module's entry (kInternalEngineEntry calls it): the started engine, or
// null with `failure` set to the text of what stopped it.
GInternalEnginePort* StartInternalEngine(const GInternalEngineStart& start, std::string& failure);
