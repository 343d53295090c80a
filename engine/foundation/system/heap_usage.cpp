/*
 * Adds two mallinfo2 counters and reports the sum in kilobytes.
 */
#include "engine/foundation/system/heap_usage.h"

#include <malloc.h>

uint64_t GetHeapUsage() {
  const struct mallinfo2 info = mallinfo2();
  const uint64_t bytes = static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
  // Rounds up: 1 byte gives 1, 1025 bytes give 2.
  return (bytes + 1023) / 1024;
}
