// The calling thread's scheduling priority.
#pragma once

namespace platform {

// Gives the calling thread alone the lowest priority (nice 19: on Linux the
// nice value is per thread). False, with errno set, when refused.
bool LowerCurrentThreadPriority();

}  // namespace platform
