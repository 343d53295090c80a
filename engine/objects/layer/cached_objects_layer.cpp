#include "engine/objects/layer/cached_objects_layer.h"

#include <memory>

#include "engine/core/cache/object_cache_layer.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/objects/cache/engine_cache.h"
#include "engine/objects/translation/translation_table.h"

namespace {

class CachedObjectsLayer : public ObjectCacheLayer {
 public:
  std::unique_ptr<GCache> MakeCache() override { return std::make_unique<EngineCache>(); }
  refptr<GCacheObj> MakePlainObject(const char* name, const char* file) override {
    return CachedObject::Create(name, file);
  }
  refptr<GCTranslation> MakeTranslation(const char* name) override { return new cached::GCTranslation(name); }
};

CachedObjectsLayer layer;

}  // namespace

void InstallObjectCacheLayer() { InstallObjectCache(&layer); }
