// The memory status of the machine, as the service's memory watch and system
// dump report it.
//
// The load is 100 - available * 100 / total, from /proc/meminfo; when the
// process runs in a cgroup with a memory limit (memory.max), total and
// available are taken within that limit, since that is where allocation fails.
// The "page file" is the commit limit of the kernel (CommitLimit) and what is
// left of it (CommitLimit - Committed_AS, at least 0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct MemoryStatus {
  int load_percent = 0;
  uint64_t total_physical = 0;  // bytes
  uint64_t available_physical = 0;
  uint64_t total_page_file = 0;
  uint64_t available_page_file = 0;
};

// The limit of a cgroup and what it uses now, in bytes.
struct CgroupMemory {
  uint64_t max = 0;
  uint64_t current = 0;
};

// The status from the text of /proc/meminfo, within a cgroup limit when given.
MemoryStatus ComputeMemoryStatus(const std::string& meminfo, std::optional<CgroupMemory> cgroup);

// Where the readings come from; tests point them at fixture directories.
struct MemorySources {
  std::string proc = "/proc";
  std::string cgroup_fs = "/sys/fs/cgroup";
};

// The limit of the calling process's own cgroup (cgroup v2), when one is set.
std::optional<CgroupMemory> ReadCgroupMemory(const MemorySources& sources = {});

// False (last error set) when /proc/meminfo cannot be read.
bool GetMemoryStatus(MemoryStatus& status, const MemorySources& sources = {});

}  // namespace platform
