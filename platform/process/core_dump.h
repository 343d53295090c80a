// Whether the kernel writes a core dump when a fault ends this process. It
// does not when the process's core size limit (RLIMIT_CORE: "ulimit -c",
// LimitCORE= of a service) is 0, nor when the process is not dumpable (it
// changed its user ids, as a server's child does, unless it asked to stay
// dumpable). Otherwise the kernel writes one where
// /proc/sys/kernel/core_pattern says.
//
// Reads both with system calls only: a signal handler may ask.
#pragma once

namespace platform {

enum class CoreDump { kWritten, kLimitZero, kNotDumpable };

CoreDump CoreDumpOnFault();

}  // namespace platform
