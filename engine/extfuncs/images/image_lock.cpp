/*
 * Serializes image work on one mutex built at first use; the wait limit is read at each attempt,
 * and a timeout throws from the constructor.
 */
#include "engine/extfuncs/images/image_lock.h"

#include <atomic>

#include "engine/values/scopes/scope_errors.h"

namespace {

std::atomic<uint32_t> g_wait_ms{ImageLock::kWaitMs};

GMutex& TheImageMutex() {
  static GMutex mutex;
  return mutex;
}

}  // namespace

ImageLock::ImageLock(const char* source, int line) : lock_(TheImageMutex().Handle(), g_wait_ms.load()) {
  if (!lock_) RaiseMutexTimeout(source, line);
}

void ImageLock::SetWaitMsForTesting(uint32_t ms) { g_wait_ms.store(ms); }
