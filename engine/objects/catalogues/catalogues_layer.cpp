/*
 * Supplies the factories that make the error, identity, rights and parameter catalogues for the
 * object cache. InstallObjectCacheLayer passes on the address of one static layer, which holds no
 * data of its own.
 */
#include "engine/objects/catalogues/catalogues_layer.h"

#include "engine/objects/cache/cached_objects_layer.h"
#include "engine/core/global/gglobal.h"
#include "engine/objects/catalogues/error_catalogue.h"
#include "engine/objects/catalogues/identity_catalogue.h"
#include "engine/objects/catalogues/param_catalogue.h"
#include "engine/objects/catalogues/rights_catalogue.h"

namespace {

class CataloguesLayer final : public CachedObjectsLayer {
 public:
  refptr<GCErrors> MakeErrors(const char* name) override { return new ErrorCatalogue(name); }
  refptr<GCIdentity> MakeIdentity(const char* name, const char* external_table) override {
    return new IdentityCatalogue(name, external_table);
  }
  refptr<GCRights> MakeRights(const char* name) override { return new RightsCatalogue(name); }
  refptr<GCParam> MakeParam(const char* name, bool table, bool per_identity) override {
    GGlobal* application = GGlobal::Current();
    // The settings key is taken once, when the catalogue is made, and handed to its constructor;
    // without a current application it is an empty text.
    const GStr key = application ? application->GetSettings().settings_key : GStr();
    return new ParamCatalogue(name, table, per_identity, key);
  }
};

CataloguesLayer layer;

}  // namespace

void InstallObjectCacheLayer() { InstallObjectCache(&layer); }
