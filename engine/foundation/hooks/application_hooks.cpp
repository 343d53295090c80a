/*
 * Keeps one process-wide pointer, stored with release and loaded with acquire, so a reader sees
 * the object fully built.
 */
#include "engine/foundation/hooks/application_hooks.h"

#include <atomic>

namespace {

std::atomic<ApplicationHooks*> installed{nullptr};

}  // namespace

ApplicationHooks* Application() { return installed.load(std::memory_order_acquire); }

void InstallApplication(ApplicationHooks* application) {
  installed.store(application, std::memory_order_release);
}
