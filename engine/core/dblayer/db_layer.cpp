#include "engine/core/dblayer/db_layer.h"

#include <atomic>

namespace {

class AbsentDatabase : public DBLayer {
 public:
  std::unique_ptr<DBLayerEnv> MakeEnv() override { return nullptr; }
  refptr<DBLayerContext> MakeContext(DBLayerEnv*, const GStr&, const char*, const char*, bool) override {
    return nullptr;
  }
};

AbsentDatabase absent_layer;
std::atomic<DBLayer*> installed_layer{nullptr};

}  // namespace

DBLayer& Database() {
  DBLayer* layer = installed_layer.load(std::memory_order_acquire);
  return layer ? *layer : absent_layer;
}

void InstallDatabase(DBLayer* layer) { installed_layer.store(layer, std::memory_order_release); }
