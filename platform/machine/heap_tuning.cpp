#include "platform/machine/heap_tuning.h"

#include <malloc.h>

namespace platform {

namespace {

// Freeing a mapped-size block must not trim by itself.
static_assert(kHeapMmapThresholdBytes < kHeapTrimThresholdBytes);
// glibc refuses an mmap threshold above 32 MB on 64-bit machines.
static_assert(kHeapMmapThresholdBytes <= 32 << 20);

struct HeapOption {
  int option;
  const char* name;
  int value;
};

constexpr HeapOption kHeapOptions[] = {
    {M_TRIM_THRESHOLD, "M_TRIM_THRESHOLD", kHeapTrimThresholdBytes},
    {M_MMAP_THRESHOLD, "M_MMAP_THRESHOLD", kHeapMmapThresholdBytes},
    {M_MXFAST, "M_MXFAST", kHeapFastBinBytes},
};

}  // namespace

int SetHeapOption(int option, int value) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)option;
  (void)value;
  return 1;
#else
  return mallopt(option, value);
#endif
}

bool TuneHeap(std::string& failure, HeapOptionCall call) {
  failure.clear();
  for (const HeapOption& option : kHeapOptions) {
    if (call(option.option, option.value) != 0) continue;
    failure += failure.empty() ? "mallopt refused " : ", ";
    failure += std::string(option.name) + " = " + std::to_string(option.value);
  }
  return failure.empty();
}

}  // namespace platform
