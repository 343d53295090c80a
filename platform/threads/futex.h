// The kernel's wait queue on one 32-bit word of this process (futex), for
// locks whose uncontended path is a single atomic operation.
// - FutexWait sleeps while the word still holds `expected`; it may also
//   return early (a wake, a signal, the word changed): callers check again.
// - FutexWakeOne wakes at most one sleeper on the word. It only hashes the
//   address, so calling it after the word's owner may have been freed is
//   harmless.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/time/deadline.h"

namespace platform {

// False once the deadline has passed; true otherwise.
bool FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const Deadline& deadline);
void FutexWakeOne(std::atomic<uint32_t>& word);

}  // namespace platform
