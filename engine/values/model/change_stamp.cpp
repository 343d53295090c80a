/*
 * Hands each thread 65536 numbers at a time, the first block being 65536 to 131071; next equals
 * end at a thread's first call, which draws a block.
 */
#include "engine/values/model/change_stamp.h"

#include <atomic>

namespace {

constexpr uint64_t kBlock = uint64_t{1} << 16;
std::atomic<uint64_t> next_block{kBlock};  // 0 is never a stamp

}  // namespace

uint64_t NewChangeStamp() {
  thread_local uint64_t next = 0;
  thread_local uint64_t end = 0;
  if (next == end) {
    next = next_block.fetch_add(kBlock, std::memory_order_relaxed);
    end = next + kBlock;
  }
  return next++;
}
