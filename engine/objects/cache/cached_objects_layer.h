// The object-cache seam of the core (engine/core/cache) filled: the
// engine's object cache and plain cached objects. The catalogues derive
// from it (engine/objects/catalogues), whose layer the hosts install.
#pragma once

#include "engine/core/cache/object_cache_layer.h"

class CachedObjectsLayer : public ObjectCacheLayer {
 public:
  std::unique_ptr<GCache> MakeCache() override;
  refptr<GCacheObj> MakePlainObject(const char* name, const char* file) override;
};
