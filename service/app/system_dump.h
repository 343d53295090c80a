// The system dump that the service writes to its log when memory runs out or
// the memory load climbs above 95 %: the memory status and the process list.
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"
#include "platform/machine/memory_status.h"
#include "platform/process/process_list.h"

// "System Memory Status:" with the load and the physical and page-file
// figures in MB.
GStr memory_status_text(const platform::MemoryStatus& status);

// "Current processes in system:" and one line per process: id, name (its
// control characters shown as log_safe.h says) and, when known, working set
// and private memory in MB.
GStr process_list_text(const std::vector<platform::ProcessInfo>& processes);
GStr get_process_list();

// Logs the memory status and the process list at level -1.
void dump_system_info();
