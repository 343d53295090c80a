/*
 * Asks for the dumpable flag first, then the soft core limit; a limit that cannot be read counts
 * as kWritten.
 */
#include "platform/process/core_dump.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace platform {

CoreDump CoreDumpOnFault() {
  if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0) return CoreDump::kNotDumpable;
  struct rlimit limit = {};
  if (getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur == 0) return CoreDump::kLimitZero;
  return CoreDump::kWritten;
}

}  // namespace platform
