#include "platform/threads/thread_id.h"

#include <pthread.h>
#include <unistd.h>

namespace platform {
namespace {

// Asked several times per request: the kernel is asked once per thread. A
// forked child's only thread asks again (its id differs from its parent's).
thread_local unsigned long t_thread_id = 0;

void ForgetAfterFork() { t_thread_id = 0; }

const bool fork_handler_installed = pthread_atfork(nullptr, nullptr, ForgetAfterFork) == 0;

}  // namespace

unsigned long CurrentThreadId() noexcept {
  (void)fork_handler_installed;
  if (t_thread_id == 0) t_thread_id = static_cast<unsigned long>(gettid());
  return t_thread_id;
}

}  // namespace platform
