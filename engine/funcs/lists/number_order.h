// The ascending order of a list's numbers, the first of equal numbers
// first: what sort gives a list of numbers alone, without comparisons that
// a random order mispredicts at every other step.
#pragma once

#include <cstdint>
#include <vector>

// The indices of `numbers` (none NaN; -0 equals 0) in ascending order of
// their numbers, equal numbers in the order of their indices.
std::vector<uint32_t> AscendingOrderOfNumbers(const std::vector<double>& numbers);
