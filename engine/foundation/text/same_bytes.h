// Comparing short blocks for equality without a call: names, tag texts and
// the fixed fields the self-checks compare are a few dozen bytes at most,
// where a call to memcmp costs more than the comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace same_bytes_detail {

template <class Word>
inline bool SameWord(const char* a, const char* b, size_t at) {
  Word first;
  Word second;
  std::memcpy(&first, a + at, sizeof first);
  std::memcpy(&second, b + at, sizeof second);
  return first == second;
}

}  // namespace same_bytes_detail

// Whether the `count` bytes at `a` and `b` are the same, read in a few
// overlapping words; a block longer than kSameBytesInline goes to memcmp.
inline constexpr size_t kSameBytesInline = 32;
inline bool SameBytes(const void* a_block, const void* b_block, size_t count) {
  using same_bytes_detail::SameWord;
  const char* a = static_cast<const char*>(a_block);
  const char* b = static_cast<const char*>(b_block);
  if (count == 0) return true;
  if (count < 4) return a[0] == b[0] && a[count / 2] == b[count / 2] && a[count - 1] == b[count - 1];
  if (count <= 8) return SameWord<uint32_t>(a, b, 0) && SameWord<uint32_t>(a, b, count - 4);
  if (count > kSameBytesInline) return std::memcmp(a, b, count) == 0;
  for (size_t at = 0; at + 8 < count; at += 8) {
    if (!SameWord<uint64_t>(a, b, at)) return false;
  }
  return SameWord<uint64_t>(a, b, count - 8);
}

// The same for a block whose size is known when compiling (a struct of
// fixed fields): whole words, all read, one branch.
template <size_t kCount>
inline bool SameFixedBytes(const void* a_block, const void* b_block) {
  static_assert(kCount % sizeof(uint64_t) == 0, "a whole number of words");
  const char* a = static_cast<const char*>(a_block);
  const char* b = static_cast<const char*>(b_block);
  uint64_t differ = 0;
  for (size_t at = 0; at < kCount; at += sizeof(uint64_t)) {
    uint64_t first;
    uint64_t second;
    std::memcpy(&first, a + at, sizeof first);
    std::memcpy(&second, b + at, sizeof second);
    differ |= first ^ second;
  }
  return differ == 0;
}
