/*
 * Works out memory totals and load from the text of meminfo and, where there is one, the limit of
 * the process's cgroup. GetMemoryStatus reads the inputs and passes them to ComputeMemoryStatus,
 * which does the arithmetic without touching files. A missing cgroup reading is not an error: the
 * figures then describe the whole machine.
 */
#include "platform/machine/memory_status.h"

#include <sstream>

#include "platform/files/text_file.h"

namespace platform {
namespace {

// The value of a "Name:   1234 kB" line, in bytes; 0 when absent.
uint64_t MeminfoBytes(const std::string& meminfo, const std::string& name) {
  const int64_t bytes = KilobyteField(meminfo, name);
  return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

std::optional<uint64_t> ReadNumberFile(const std::string& path) {
  std::string text;
  if (!ReadTextFile(path, text)) return std::nullopt;
  std::istringstream in(text);
  uint64_t value = 0;
  if (!(in >> value)) return std::nullopt;  // "max": no limit
  return value;
}

}  // namespace

MemoryStatus ComputeMemoryStatus(const std::string& meminfo, std::optional<CgroupMemory> cgroup) {
  MemoryStatus status;
  status.total_physical = MeminfoBytes(meminfo, "MemTotal");
  status.available_physical = MeminfoBytes(meminfo, "MemAvailable");
  // A limit at or above the machine's memory changes nothing. With 16 GB total, 10 GB available, a
  // limit of 4 GB and 3 GB in use, the total becomes 4 GB and 1 GB is available.
  if (cgroup && cgroup->max < status.total_physical) {
    status.total_physical = cgroup->max;
    // Usage can reach or pass the limit, and the unsigned subtraction would then wrap.
    const uint64_t left = cgroup->max > cgroup->current ? cgroup->max - cgroup->current : 0;
    if (left < status.available_physical) status.available_physical = left;
  }
  // Keeps the share below at 100 percent or less, so the load cannot turn negative.
  if (status.available_physical > status.total_physical) status.available_physical = status.total_physical;
  status.total_page_file = MeminfoBytes(meminfo, "CommitLimit");
  const uint64_t committed = MeminfoBytes(meminfo, "Committed_AS");
  status.available_page_file = status.total_page_file > committed ? status.total_page_file - committed : 0;
  if (status.total_physical > 0) {
    // The division rounds the available share down, so the load rounds up: 1 of 4 gives 75, 1 of 3
    // gives 67. With an unknown total the load stays 0.
    status.load_percent = static_cast<int>(100 - status.available_physical * 100 / status.total_physical);
  }
  return status;
}

std::optional<CgroupMemory> ReadCgroupMemory(const MemorySources& sources) {
  std::string membership;
  if (!ReadTextFile(sources.proc + "/self/cgroup", membership)) return std::nullopt;
  std::istringstream lines(membership);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 3, "0::") != 0) continue;  // the unified (v2) hierarchy
    // The line "0::/a/b" yields the path "/a/b" below the cgroup mount.
    const std::string dir = sources.cgroup_fs + line.substr(3);
    const std::optional<uint64_t> max = ReadNumberFile(dir + "/memory.max");
    if (!max) return std::nullopt;
    // An unreadable usage counts as 0, so the limit still applies.
    return CgroupMemory{*max, ReadNumberFile(dir + "/memory.current").value_or(0)};
  }
  return std::nullopt;
}

bool GetMemoryStatus(MemoryStatus& status, const MemorySources& sources) {
  std::string meminfo;
  // On failure the caller's status is left unchanged.
  if (!ReadTextFile(sources.proc + "/meminfo", meminfo)) return false;
  status = ComputeMemoryStatus(meminfo, ReadCgroupMemory(sources));
  return true;
}

}  // namespace platform
