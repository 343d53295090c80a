/*
 * Supplies the core with concrete objects: a call makes a new EngineCache, or asks CachedObject
 * for a plain cached object.
 */
#include "engine/objects/cache/cached_objects_layer.h"

#include <memory>

#include "engine/objects/cache/cached_object.h"
#include "engine/objects/cache/engine_cache.h"

std::unique_ptr<GCache> CachedObjectsLayer::MakeCache() { return std::make_unique<EngineCache>(); }

refptr<GCacheObj> CachedObjectsLayer::MakePlainObject(const char* name, const char* file) {
  return CachedObject::Create(name, file);
}
