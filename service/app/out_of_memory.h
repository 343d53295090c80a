// What happens when an allocation fails: a reserve of 256 KB is given back so
// that the failure can still be logged with a dump of the system, and the
// allocation gets one more attempt. Every failure after that is reported too,
// and the allocation then fails (std::bad_alloc). An allocation that fails
// while a failure is being reported fails at once.
#pragma once

#include <cstddef>

inline constexpr size_t kMemoryReserveBytes = 0x40000;

// Allocates the reserve and installs the handler (std::set_new_handler).
void install_out_of_memory_handler();
// Removes the handler and frees the reserve if it is still held.
void remove_out_of_memory_handler();

// The handler: frees the reserve, logs the failure and dumps the system.
// Returns true (try once more) the first time, false once the reserve is gone
// and, without a report, while a report runs.
bool out_of_memory_handler();
