/*
 * Fixes the registry file locations and the path map key, which the platform layer must be given
 * before its first registry access.
 */
#include "engine/foundation/registry/product_policy.h"

#include <cstdlib>

#include "platform/registry/path_map.h"

platform::RegistryPaths ProductRegistryPaths() {
  platform::RegistryPaths paths;
  paths.config = "/etc/kestro/registry.reg";
  paths.config_dir = "/etc/kestro/registry.d";
  paths.state = "/var/lib/kestro/registry.reg";
  // A variable set to an empty text counts as not set, so the default paths then stay.
  if (const char* config = getenv("KESTRO_REGISTRY_CONFIG"); config && *config) {
    paths.config = config;
    paths.config_dir.clear();
  }
  if (const char* state = getenv("KESTRO_REGISTRY_STATE"); state && *state) paths.state = state;
  return paths;
}

void InstallProductPolicy() {
  platform::RegistryStore::SetDefaultPaths(ProductRegistryPaths());
  platform::SetPathMapKey(kPathMapKey);
}
