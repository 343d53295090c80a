/*
 * Stores the lookup with release order, pairing with the acquire load in CurrentValuesThread.
 */
#include "engine/values/host/values_thread.h"

void InstallValuesThreadProvider(ValuesThread* (*new_provider)()) {
  values_thread_internal::provider.store(new_provider, std::memory_order_release);
}
