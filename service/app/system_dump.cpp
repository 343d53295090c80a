/*
 * Formats a memory reading and the process list as aligned text and logs both as one message. The
 * two text functions work only on the data they are given, while get_process_list and
 * dump_system_info query the platform first. When the memory query fails, a line saying so takes
 * its place and the process list still follows.
 */
#include "service/app/system_dump.h"

#include "engine/foundation/text/log_safe.h"
#include "service/log/service_log.h"

namespace {

// The shift divides by 1048576 and rounds down: 1572864 bytes give 1.
long Megabytes(uint64_t bytes) { return static_cast<long>(bytes >> 20); }

}  // namespace

GStr memory_status_text(const platform::MemoryStatus& status) {
  return GStr::Format("System Memory Status:\n\t%-20s %5ld%%\n\t%-20s %5ld/%ld MB\n\t%-20s %5ld/%ld MB\n\n",
                      "Memory Load:", static_cast<long>(status.load_percent), "Physical free/total:",
                      Megabytes(status.available_physical), Megabytes(status.total_physical),
                      "Pagefile free/total:", Megabytes(status.available_page_file),
                      Megabytes(status.total_page_file));
}

GStr process_list_text(const std::vector<platform::ProcessInfo>& processes) {
  GStr text = "Current processes in system:\n";
  for (const platform::ProcessInfo& process : processes) {
    // Whoever starts a program names it: the name may hold any byte.
    const GStr name = process.name.empty() ? GStr("[cannot read name]") : LogSafe(GStr(process.name));
    // The width of 20 pads but does not cut, so a longer name pushes its figures to the right.
    text.AppendFormat("%6ld: %-20s", process.pid, name.c_str());
    text.AppendFormat("%6.1lf MB %6.1lf MB\n", static_cast<double>(process.working_set) / 1048576.0,
                      static_cast<double>(process.private_bytes) / 1048576.0);
  }
  return text;
}

GStr get_process_list() { return process_list_text(platform::ListProcesses()); }

void dump_system_info() {
  platform::MemoryStatus status;
  GStr text = platform::GetMemoryStatus(status) ? memory_status_text(status) : GStr("System Memory Status: unknown\n\n");
  text += get_process_list();
  log_message(kLogAlways, "Dumping system information:\n%s\n", text.c_str());
}
