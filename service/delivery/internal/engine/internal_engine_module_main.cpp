// kestro-internal.so: the engine of internal URLs as the service loads it
// (service/delivery/internal/internal_engine.h), when a section needs it.
#include <type_traits>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/registry/product_policy.h"
#include "service/delivery/internal/engine/started_engine.h"

extern "C" GInternalEnginePort* kestro_start_internal_engine(const GInternalEngineStart& start, std::string& failure) {
  // The module's own copies of the foundation need what the program installs
  // into its copies at the start of main.
  InstallCheckRaisers();
  InstallProductPolicy();
  return StartInternalEngine(start, failure);
}

static_assert(std::is_same_v<decltype(&kestro_start_internal_engine), StartInternalEngineEntry>);
