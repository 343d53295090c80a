/*
 * Keeps the process-wide pointer to the installed layer in one atomic, without owning it.
 */
#include "engine/core/comlayer/com_cache_layer.h"

#include <atomic>

namespace {
std::atomic<ComCacheLayer*> installed{nullptr};
}  // namespace

ComCacheLayer* ComCache() { return installed.load(); }

void InstallComCache(ComCacheLayer* layer) { installed.store(layer); }
