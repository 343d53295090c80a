/*
 * Keeps the page layer in one slot that starts with a default whose answers are null, false or the
 * unchanged text, so Pages() can always return a reference.
 */
#include "engine/core/pagelayer/page_layer.h"

#include "common/seam_slot.h"

namespace {

class AbsentPages : public PageLayer {
 public:
  GStr ExpandVariables(ThreadRequest&, const GStr& text) override { return text; }
  std::unique_ptr<GUrlResource> OpenResource(ThreadRequest&, const GStr&, bool) override { return nullptr; }
  std::unique_ptr<GUrlResource> OpenModelResource(ThreadRequest&, GCacheObj&, bool, const GStr&) override {
    return nullptr;
  }
  std::unique_ptr<GBitMap> MakeBitMap() override { return nullptr; }
  bool CallErrorHandler(PagePartView&, GErrMsg&, ThreadRequest&) override { return false; }
};

AbsentPages absent_layer;
// Must follow absent_layer: objects in one source file are initialised in order of declaration.
SeamSlot<PageLayer> slot(absent_layer);

}  // namespace

PageLayer& Pages() { return slot.Get(); }

void InstallPages(PageLayer* layer) { slot.Install(layer); }
