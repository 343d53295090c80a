/*
 * Keeps one process-wide factory pointer in an atomic, so installing and making may run on
 * different threads; a null pointer yields a null store.
 */
#include "engine/core/session/session_store.h"

#include <atomic>

namespace {
std::atomic<SessionStoreFactory> installed_factory{nullptr};
}  // namespace

void InstallSessionStore(SessionStoreFactory factory) { installed_factory.store(factory); }

std::unique_ptr<SessionStore> MakeSessionStore(int mode, const GStr& server_name) {
  const SessionStoreFactory factory = installed_factory.load();
  return factory ? factory(mode, server_name) : nullptr;
}
