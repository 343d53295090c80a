#include "common/recycled_blocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/foundation/system/heap_usage.h"

namespace {

// Sizes no engine class uses, so that only these tests fill their shelves.
using Small = RecycledBlocks<40>;
using Page = RecycledBlocks<4096>;

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WITHOUT_SHELVES() GTEST_SKIP() << "every block goes straight to the sanitizer's heap"
#else
#define SKIP_WITHOUT_SHELVES() (void)0
#endif

TEST(RecycledBlocksTest, AThreadTakesBackWhatItGaveLastFirst) {
  SKIP_WITHOUT_SHELVES();
  void* first = ::operator new(40);
  void* second = ::operator new(40);
  Small::Give(first, 40);
  Small::Give(second, 40);
  EXPECT_EQ(Small::KeptCount(), 2u);
  EXPECT_EQ(Small::Take(40), second);
  EXPECT_EQ(Small::Take(40), first);
  EXPECT_EQ(Small::KeptCount(), 0u);
  Small::Give(first, 40);
  Small::Give(second, 40);
}

TEST(RecycledBlocksTest, OtherSizesPassToTheHeap) {
  SKIP_WITHOUT_SHELVES();
  const size_t kept = Small::KeptCount();
  void* larger = Small::Take(48);
  Small::Give(larger, 48);
  EXPECT_EQ(Small::KeptCount(), kept);
  void* shelved = ::operator new(40);
  Small::Give(shelved, 40);
  void* other = Small::Take(48);
  EXPECT_NE(other, shelved) << "a block of another size never comes from the shelf";
  ::operator delete(other, 48);
}

TEST(RecycledBlocksTest, BlocksOfTheMallocHeapKeepToTheirOwnShelf) {
  SKIP_WITHOUT_SHELVES();
  using FromMalloc = RecycledBlocks<40, MallocHeap>;
  const size_t kept = Small::KeptCount();
  void* block = FromMalloc::Take(40);
  ASSERT_NE(block, nullptr);
  FromMalloc::Give(block, 40);
  EXPECT_EQ(Small::KeptCount(), kept) << "a malloc block never goes where operator new blocks are taken";
  EXPECT_EQ(FromMalloc::KeptCount(), 1u);
  EXPECT_EQ(FromMalloc::Take(40), block);
  std::free(block);
}

TEST(RecycledBlocksTest, AShelfKeepsAtMostItsShareAndOthersThreadsKeepTheirOwn) {
  SKIP_WITHOUT_SHELVES();
  std::thread([] {
    for (size_t i = 0; i < Page::kMostKept + 3; ++i) Page::Give(::operator new(4096), 4096);
    EXPECT_EQ(Page::KeptCount(), Page::kMostKept);
    void* from_here = Page::Take(4096);
    size_t kept_elsewhere = 0;
    std::thread([&] {
      Page::Give(from_here, 4096);
      kept_elsewhere = Page::KeptCount();
    }).join();
    EXPECT_EQ(kept_elsewhere, 1u) << "the freeing thread shelves the block";
    EXPECT_EQ(Page::KeptCount(), Page::kMostKept - 1);
  }).join();
}

TEST(RecycledBlocksTest, AnEndingThreadGivesItsShelfBackToTheHeap) {
  SKIP_WITHOUT_SHELVES();
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
#endif
  uint64_t while_kept = 0;
  const uint64_t before = GetHeapUsage();
  std::thread([&] {
    for (size_t i = 0; i < Page::kMostKept; ++i) Page::Give(::operator new(4096), 4096);
    while_kept = GetHeapUsage();
  }).join();
  ASSERT_GE(while_kept, before + kShelfBytes / 1024 - 64);
  EXPECT_LT(GetHeapUsage(), before + 64) << "the shelf's megabyte went back";
}

// Made at a thread's start, so destroyed at its end after the shelf's closer,
// which the thread's first shelved block makes.
struct GivesWhenDestroyed {
  size_t* kept_after = nullptr;
  ~GivesWhenDestroyed() {
    Page::Give(::operator new(4096), 4096);
    if (kept_after) *kept_after = Page::KeptCount();
  }
};

TEST(RecycledBlocksTest, ABlockFreedAfterTheShelfClosedGoesToTheHeap) {
  SKIP_WITHOUT_SHELVES();
  size_t kept_after_close = 99;
  std::thread([&] {
    static thread_local GivesWhenDestroyed late;
    late.kept_after = &kept_after_close;
    Page::Give(::operator new(4096), 4096);
    EXPECT_EQ(Page::KeptCount(), 1u);
  }).join();
  EXPECT_EQ(kept_after_close, 0u);
}

}  // namespace
