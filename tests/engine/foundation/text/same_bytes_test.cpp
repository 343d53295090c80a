#include "engine/foundation/text/same_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Every length the word paths treat apart (below 4, up to 8, up to the
// inline limit, beyond it), with one byte changed at every position: each
// change must be seen, also where the overlapping words meet.
TEST(SameBytesTest, SeesAChangedByteAtEveryPositionOfEveryLength) {
  for (size_t length = 0; length <= kSameBytesInline + 9; ++length) {
    std::vector<char> first(length + 8, 'x');  // room after: nothing past the length may be read into the answer
    for (size_t i = 0; i < length; ++i) first[i] = static_cast<char>('a' + i % 26);
    std::vector<char> second = first;
    second[length] = 'y';  // a difference just past the compared bytes is not one
    EXPECT_TRUE(SameBytes(first.data(), second.data(), length)) << "length " << length;
    for (size_t at = 0; at < length; ++at) {
      std::vector<char> changed = first;
      changed[at] ^= 0x20;
      EXPECT_FALSE(SameBytes(first.data(), changed.data(), length)) << "length " << length << " at " << at;
    }
  }
}

TEST(SameBytesTest, FixedBlocksSeeAChangeInAnyWord) {
  std::array<unsigned char, 80> first{};
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<unsigned char>(i * 7);
  std::array<unsigned char, 80> second = first;
  EXPECT_TRUE(SameFixedBytes<80>(first.data(), second.data()));
  for (size_t at = 0; at < first.size(); ++at) {
    second = first;
    second[at] ^= 0x01;
    EXPECT_FALSE(SameFixedBytes<80>(first.data(), second.data())) << "at " << at;
  }
}

}  // namespace
