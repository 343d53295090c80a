/*
 * Enters the lock within a limit; only a timeout counts as failure.
 */
#include "engine/foundation/sync/gcriticalsection.h"

bool GCriticalSection::TryLockFor(uint32_t timeout_ms) {
  return mutex_.Wait(platform::Deadline(timeout_ms)) != platform::WaitResult::kTimeout;
}
