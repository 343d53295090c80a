// The kernel's id of the calling thread (what Windows calls the thread id):
// error-log lines, exception reports and trace file names show it in hex.
#pragma once

namespace platform {

unsigned long CurrentThreadId() noexcept;

}  // namespace platform
