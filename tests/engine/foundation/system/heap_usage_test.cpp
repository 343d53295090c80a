/*
 * Measures GetHeapUsage around an 8 MiB allocation. The result is in KiB, so the block must add at
 * least 8 * 1024 = 8192, with less than 1024 on top for the allocator's overhead.
 */
#include "engine/foundation/system/heap_usage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(HeapUsageTest, GrowsByWhatIsAllocated) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
#endif
  const uint64_t before = GetHeapUsage();
  auto block = std::make_unique<char[]>(8 << 20);
  memset(block.get(), 1, 8 << 20);
  const uint64_t during = GetHeapUsage();
  EXPECT_GE(during, before + 8 * 1024);
  EXPECT_LT(during, before + 9 * 1024);
  block.reset();
  EXPECT_LT(GetHeapUsage(), during);
}

}  // namespace
