#include "platform/machine/heap_tuning.h"

#include <malloc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct OptionCall {
  int option;
  int value;
  bool operator==(const OptionCall&) const = default;
};

// What the fake option call saw, and which option it refuses (glibc's
// options are small negative numbers, so kNone is none of them).
constexpr int kNone = 1000;
std::vector<OptionCall> seen;
int refused = kNone;
bool refuse_all = false;

int FakeOptionCall(int option, int value) {
  seen.push_back({option, value});
  return refuse_all || option == refused ? 0 : 1;
}

TEST(HeapTuning, SetsEachOptionAndNamesEachRefusal) {
  struct Case {
    int refused;
    bool refuse_all;
    bool ok;
    const char* failure;
  };
  const Case cases[] = {
      {kNone, false, true, ""},
      {M_TRIM_THRESHOLD, false, false, "mallopt refused M_TRIM_THRESHOLD = 67108864"},
      {M_MMAP_THRESHOLD, false, false, "mallopt refused M_MMAP_THRESHOLD = 16777216"},
      {M_MXFAST, false, false, "mallopt refused M_MXFAST = 0"},
      {kNone, true, false,
       "mallopt refused M_TRIM_THRESHOLD = 67108864, M_MMAP_THRESHOLD = 16777216, M_MXFAST = 0"},
  };
  for (const Case& c : cases) {
    seen.clear();
    refused = c.refused;
    refuse_all = c.refuse_all;
    std::string failure = "left from before";
    EXPECT_EQ(platform::TuneHeap(failure, &FakeOptionCall), c.ok) << c.failure;
    EXPECT_EQ(failure, c.failure);
    // All are always tried: the trim threshold alone would freeze glibc's
    // dynamic mmap threshold at its start value.
    const std::vector<OptionCall> expected = {{M_TRIM_THRESHOLD, platform::kHeapTrimThresholdBytes},
                                              {M_MMAP_THRESHOLD, platform::kHeapMmapThresholdBytes},
                                              {M_MXFAST, platform::kHeapFastBinBytes}};
    EXPECT_EQ(seen, expected) << c.failure;
  }
}

// The allocations must really happen for the heap to show them.
void Touch(void* block, size_t size) {
  std::memset(block, 1, size);
  asm volatile("" : : "r"(block) : "memory");
}

TEST(HeapTuning, TunedHeapKeepsLargeResultsAndFreedTopAndMergesSmallBlocks) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator has no such options";
#endif
  std::string failure;
  ASSERT_TRUE(platform::TuneHeap(failure)) << failure;

  // A 2 MB result (above glibc's default 128 KB threshold) comes from the heap.
  const size_t mapped_before = mallinfo2().hblks;
  void* result = malloc(2 << 20);
  Touch(result, 2 << 20);
  EXPECT_EQ(mallinfo2().hblks, mapped_before);
  free(result);

  // 8 MB freed at the top of the heap stay there for the next request.
  void* tree = malloc(8 << 20);
  Touch(tree, 8 << 20);
  free(tree);
  EXPECT_GE(mallinfo2().keepcost, size_t{8} << 20);

  // Small blocks freed beyond what the per-thread cache holds are merged at
  // once, never left in fast bins.
  std::vector<void*> values;
  for (int i = 0; i < 64; ++i) {
    values.push_back(malloc(32));
    Touch(values.back(), 32);
  }
  for (void* value : values) free(value);
  EXPECT_EQ(mallinfo2().fsmblks, 0u);
}

}  // namespace
