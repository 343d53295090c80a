/*
 * Keeps one hook behind a mutex, both made on first use, so installing works even during static
 * initialisation.
 */
#include "engine/core/global/exit_request.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}

std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void InstallExitRequestHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(HookLock());
  Hook() = std::move(hook);
}

bool RequestProcessExit() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> guard(HookLock());
    // Copied so that it runs without the lock; a hook that installs another would otherwise
    // deadlock.
    hook = Hook();
  }
  if (!hook) return false;
  hook();
  return true;
}
