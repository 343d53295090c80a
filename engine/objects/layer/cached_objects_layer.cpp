/*
 * Connects the core's object cache to the concrete cache and catalogue classes. The core asks the
 * layer's factory methods for objects through the ObjectCacheLayer interface, so it needs no
 * knowledge of the classes behind them. One static layer object serves the whole process, and
 * InstallObjectCacheLayer sets its component maker before handing over its address.
 */
#include "engine/objects/layer/cached_objects_layer.h"

#include <memory>

#include "engine/core/cache/object_cache_layer.h"
#include "engine/core/global/gglobal.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/objects/cache/engine_cache.h"
#include "engine/objects/catalogues/error_catalogue.h"
#include "engine/objects/catalogues/identity_catalogue.h"
#include "engine/objects/catalogues/param_catalogue.h"
#include "engine/objects/catalogues/rights_catalogue.h"
#include "engine/objects/translation/translation_table.h"

namespace {

class CachedObjectsLayer : public ObjectCacheLayer {
 public:
  std::unique_ptr<GCache> MakeCache() override { return std::make_unique<EngineCache>(); }
  refptr<GCComponents> MakeComponents(const char* name, const char* file) override {
    return make_components ? make_components(name, file) : nullptr;
  }
  refptr<GCacheObj> MakePlainObject(const char* name, const char* file) override {
    return CachedObject::Create(name, file);
  }
  refptr<GCErrors> MakeErrors(const char* name) override { return new ErrorCatalogue(name); }
  refptr<GCIdentity> MakeIdentity(const char* name, const char* external_table) override {
    return new IdentityCatalogue(name, external_table);
  }
  refptr<GCRights> MakeRights(const char* name) override { return new RightsCatalogue(name); }
  refptr<GCParam> MakeParam(const char* name, bool table, bool per_identity) override {
    GGlobal* application = GGlobal::Current();
    // The catalogue keeps its own copy of the key, so a later change of the settings doesn't reach
    // one that already exists.
    const GStr key = application ? application->GetSettings().settings_key : GStr();
    return new ParamCatalogue(name, table, per_identity, key);
  }
  // The qualifier picks the class in namespace cached, not the interface of the same name that is
  // returned.
  refptr<GCTranslation> MakeTranslation(const char* name) override { return new cached::GCTranslation(name); }

  ComponentsMaker make_components = nullptr;
};

// Static, so the address given to the core stays valid after the install call returns.
CachedObjectsLayer layer;

}  // namespace

void InstallObjectCacheLayer(ComponentsMaker make_components) {
  layer.make_components = make_components;
  InstallObjectCache(&layer);
}
