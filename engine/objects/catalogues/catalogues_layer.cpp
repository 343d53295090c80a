#include "engine/objects/catalogues/catalogues_layer.h"

#include "engine/objects/cache/cached_objects_layer.h"
#include "engine/objects/catalogues/error_catalogue.h"

namespace {

class CataloguesLayer final : public CachedObjectsLayer {
 public:
  refptr<GCErrors> MakeErrors(const char* name) override { return new ErrorCatalogue(name); }
};

CataloguesLayer layer;

}  // namespace

void InstallObjectCacheLayer() { InstallObjectCache(&layer); }
