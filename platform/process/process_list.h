// The processes of the machine, for the service's system dump.
//
// Taken from the numeric entries of /proc: the name is the base name of the
// executable (or the kernel's short name when the executable cannot be
// read), the working set is the resident size (VmRSS) and the private memory
// is the anonymous resident memory plus what of it is swapped out (RssAnon +
// VmSwap), which is what the process has committed of its own. Kernel threads
// have no memory of their own and are left out, as are processes that end
// while they are read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ProcessInfo {
  long pid = 0;
  std::string name;  // empty when it cannot be read
  uint64_t working_set = 0;  // bytes
  uint64_t private_bytes = 0;
};

// At most `limit` processes, in the order of /proc.
std::vector<ProcessInfo> ListProcesses(const std::string& proc_root = "/proc", size_t limit = 4096);

}  // namespace platform
