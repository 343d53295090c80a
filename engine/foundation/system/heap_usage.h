// How much memory the process's heap holds, for the system pages.
#pragma once

#include <cstdint>

// Kilobytes in use on the heap (mallinfo2: the bytes of allocated blocks plus
// those of blocks mapped on their own), rounded up to whole kilobytes.
uint64_t GetHeapUsage();
