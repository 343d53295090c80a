/*
 * Turns the kernel's usage figures for the calling thread into fractional milliseconds: 2 s and
 * 500 us become 2000.5.
 */
#include "platform/thread_times.h"

#include <sys/resource.h>

namespace platform {
namespace {

double Milliseconds(const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; }

}  // namespace

ThreadTimes CurrentThreadTimes() noexcept {
  rusage usage;
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return {};
  return {Milliseconds(usage.ru_stime), Milliseconds(usage.ru_utime)};
}

}  // namespace platform
