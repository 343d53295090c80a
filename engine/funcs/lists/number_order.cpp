#include "engine/funcs/lists/number_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace {

// Below this many, comparisons cost less than the radix passes' counting.
constexpr size_t kFewNumbers = 64;

struct Keyed {
  uint64_t key;
  uint32_t index;
};

// An unsigned key in the numbers' order: the sign bit flipped for positive
// numbers, every bit for negative ones; -0 is taken as 0 first.
uint64_t OrderedKey(double number) {
  const uint64_t bits = std::bit_cast<uint64_t>(number == 0 ? 0.0 : number);
  return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}

// Least significant byte first, each pass stable, so equal keys keep the
// order of their indices; a byte that every key shares takes no pass.
void RadixSort(std::vector<Keyed>& keyed) {
  constexpr int kPasses = 8;
  std::array<std::array<uint32_t, 256>, kPasses> counts{};
  for (const Keyed& entry : keyed) {
    for (int pass = 0; pass < kPasses; ++pass) ++counts[pass][(entry.key >> (8 * pass)) & 0xFF];
  }
  std::vector<Keyed> buffer(keyed.size());
  for (int pass = 0; pass < kPasses; ++pass) {
    std::array<uint32_t, 256>& count = counts[pass];
    const int shift = 8 * pass;
    if (count[(keyed.front().key >> shift) & 0xFF] == keyed.size()) continue;
    uint32_t start = 0;
    for (uint32_t& slot : count) start += std::exchange(slot, start);
    for (const Keyed& entry : keyed) buffer[count[(entry.key >> shift) & 0xFF]++] = entry;
    keyed.swap(buffer);
  }
}

}  // namespace

std::vector<uint32_t> AscendingOrderOfNumbers(const std::vector<double>& numbers) {
  std::vector<Keyed> keyed;
  keyed.reserve(numbers.size());
  for (const double number : numbers) keyed.push_back({OrderedKey(number), static_cast<uint32_t>(keyed.size())});
  if (keyed.size() < kFewNumbers) {
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& a, const Keyed& b) { return a.key < b.key || (a.key == b.key && a.index < b.index); });
  } else {
    RadixSort(keyed);
  }
  std::vector<uint32_t> order;
  order.reserve(keyed.size());
  for (const Keyed& entry : keyed) order.push_back(entry.index);
  return order;
}
