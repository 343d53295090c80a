/*
 * Keeps one factory pointer for all threads; the release store pairs with the acquire load, so a
 * thread seeing the factory sees what was written before its installation.
 */
#include "engine/pages/parts/tag_factory.h"

#include <atomic>

#include "engine/pages/parts/gpage_part.h"

namespace {

std::atomic<TagFactory> installed{nullptr};

}  // namespace

void InstallTagFactory(TagFactory factory) { installed.store(factory, std::memory_order_release); }

std::unique_ptr<GPagePart> CreateTag(const GStr& name, GPagePart* parent, GPageTree& tree) {
  // Loaded once: test and call use the same pointer.
  const TagFactory factory = installed.load(std::memory_order_acquire);
  return factory ? factory(name, parent, tree) : nullptr;
}
