/*
 * Holds the installed registry in one atomic pointer; the release store pairs with the acquire
 * load, so readers see its set-up.
 */
#include "engine/values/host/function_registry.h"

#include <atomic>

namespace {

std::atomic<FunctionRegistry*> installed{nullptr};

}  // namespace

FunctionRegistry* CurrentFunctionRegistry() { return installed.load(std::memory_order_acquire); }

void InstallFunctionRegistry(FunctionRegistry* registry) { installed.store(registry, std::memory_order_release); }
