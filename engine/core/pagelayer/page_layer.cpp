#include "engine/core/pagelayer/page_layer.h"

#include <atomic>

namespace {

class AbsentPages : public PageLayer {
 public:
  GStr ExpandVariables(ThreadRequest&, const GStr& text) override { return text; }
  std::unique_ptr<GUrlResource> OpenResource(ThreadRequest&, const GStr&, bool) override { return nullptr; }
  std::unique_ptr<GUrlResource> OpenModelResource(ThreadRequest&, GCacheObj&, bool, const GStr&) override {
    return nullptr;
  }
  std::unique_ptr<GBitMap> MakeBitMap() override { return nullptr; }
  bool CallErrorHandler(GPagePart&, GErrMsg&, ThreadRequest&) override { return false; }
};

AbsentPages absent_layer;
std::atomic<PageLayer*> installed_layer{nullptr};

}  // namespace

PageLayer& Pages() {
  PageLayer* layer = installed_layer.load(std::memory_order_acquire);
  return layer ? *layer : absent_layer;
}

void InstallPages(PageLayer* layer) { installed_layer.store(layer, std::memory_order_release); }
