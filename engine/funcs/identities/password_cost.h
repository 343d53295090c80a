// The cost of an expensive password hash from a time budget, and what the
// hash's measured time teaches about the machine's speed.
//
// The speed is the count of hash rounds a second; a cost c costs 2^(c/8)
// rounds. A budget of n milliseconds (clamped to 50..120000) at speed s asks
// for x = floor(n * s / 1000) rounds, that is a cost of ceil(8 log2 x), which
// the hash then clamps to 32..255. The estimate of the speed only rises, by a
// quarter of the difference each time, so one slow hash on a busy machine
// does not weaken the next ones.
#pragma once

#include <cstdint>
#include <limits>

namespace identities {

constexpr int64_t kMinBudgetMs = 50;
constexpr int64_t kMaxBudgetMs = 120000;
// The cost of no rounds at all: below every bound, and worth no rounds.
constexpr int kNoRoundsCost = std::numeric_limits<int>::min();

// The cost before the hash's clamp.
int ExpensiveCost(int64_t budget_ms, double speed);
// The stored speed after a hash of `cost` (as ExpensiveCost gave it) took
// `elapsed_seconds`; an elapsed time of 0 or less teaches nothing.
double RaisedSpeed(double stored, int cost, double elapsed_seconds);

}  // namespace identities
