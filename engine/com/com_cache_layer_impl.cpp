#include "engine/com/com_map.h"
#include "engine/core/comlayer/com_cache_layer.h"

namespace {

class ApplicationComCache final : public ComCacheLayer {
 public:
  GStr DisplayCOMCache() override { return ApplicationComMap().DisplayCOMCache(); }
  void FlushCOMEntities() override { ApplicationComMap().FlushCOMEntities(); }
};

}  // namespace

void InstallComCacheLayer() {
  static ApplicationComCache layer;
  InstallComCache(&layer);
}
