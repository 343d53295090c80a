/*
 * Sets the nice value of the calling thread by handing its kernel thread id to setpriority.
 */
#include "platform/threads/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr int kLowestNice = 19;
}

bool LowerCurrentThreadPriority() {
  return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kLowestNice) == 0;
}

}  // namespace platform
