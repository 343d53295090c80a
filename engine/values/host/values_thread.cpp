#include "engine/values/host/values_thread.h"

#include <atomic>

namespace {

std::atomic<ValuesThread* (*)()> provider{nullptr};

}  // namespace

ValuesThread* CurrentValuesThread() {
  ValuesThread* (*const find)() = provider.load(std::memory_order_acquire);
  return find ? find() : nullptr;
}

void InstallValuesThreadProvider(ValuesThread* (*new_provider)()) {
  provider.store(new_provider, std::memory_order_release);
}
