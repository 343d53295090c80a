// The object-cache seam: how the engine core makes the object cache and the
// cached catalogues, whose classes are built above it.
//
// The cached-objects subsystem implements ObjectCacheLayer and installs it
// with InstallObjectCache at start-up, before the application object is
// initialised. Until then the layer is absent: the cache is empty (it finds
// nothing, keeps nothing, and refuses application data files with C005) and
// no catalogue is made, so there are no identities, parameters, rights, error
// texts or translations.
#pragma once

#include <memory>

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/core/cache/gcache.h"
#include "engine/core/cache/gcache_obj.h"

class ObjectCacheLayer {
 public:
  virtual ~ObjectCacheLayer() = default;

  virtual std::unique_ptr<GCache> MakeCache() = 0;
  // A plain cached object (a name others depend on); `file` may be null.
  virtual refptr<GCacheObj> MakePlainObject(const char* name, const char* file) = 0;
  // The catalogues, not loaded yet; null when the layer has none of the kind.
  virtual refptr<GCComponents> MakeComponents(const char*, const char*) { return nullptr; }
  // `external_table`: the external user table, or null.
  virtual refptr<GCIdentity> MakeIdentity(const char*, const char* /*external_table*/) { return nullptr; }
  // `table`: the parameters come from the database; `per_identity`: from
  // its per-identity tables.
  virtual refptr<GCParam> MakeParam(const char*, bool /*table*/, bool /*per_identity*/) { return nullptr; }
  virtual refptr<GCErrors> MakeErrors(const char*) { return nullptr; }
  virtual refptr<GCTranslation> MakeTranslation(const char*) { return nullptr; }
  virtual refptr<GCRights> MakeRights(const char*) { return nullptr; }
};

// The installed layer, or the absent one.
ObjectCacheLayer& ObjectCache();
// Installs the layer (null: absent again). It must outlive its use.
void InstallObjectCache(ObjectCacheLayer* layer);
