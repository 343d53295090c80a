/*
 * Asks getrandom, again after each interrupting signal, and turns to the library's device on
 * another error or a short result.
 */
#include "platform/threads/random_number.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace platform {

uint32_t RandomNumber() {
  uint32_t number = 0;
  ssize_t got;
  while ((got = getrandom(&number, sizeof number, 0)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof number)) return number;
  std::random_device device;
  return static_cast<uint32_t>(device());
}

}  // namespace platform
