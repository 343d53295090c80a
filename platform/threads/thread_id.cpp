#include "platform/threads/thread_id.h"

#include <unistd.h>

namespace platform {

unsigned long CurrentThreadId() noexcept { return static_cast<unsigned long>(gettid()); }

}  // namespace platform
