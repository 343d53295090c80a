// The object-cache seam of the core (engine/core/cache) filled: the
// engine's object cache, plain cached objects and the catalogues (error
// texts, parameters, identities, access rights and the translation table).
// The component registry is built by the pages above this layer: the host
// hands in its maker.
#pragma once

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"

using ComponentsMaker = refptr<GCComponents> (*)(const char* name, const char* file);

// Installs the layer; hosts call it before they make an application object.
// Without `make_components` the application has no component registry.
void InstallObjectCacheLayer(ComponentsMaker make_components = nullptr);
