/*
 * Converts a time budget into a hash cost and corrects the speed estimate from a measured run; it
 * keeps no state, so the caller stores the speed.
 */
#include "engine/funcs/identities/password_cost.h"

#include <algorithm>
#include <cmath>

namespace identities {

int ExpensiveCost(int64_t budget_ms, double speed) {
  const double budget = static_cast<double>(std::clamp(budget_ms, kMinBudgetMs, kMaxBudgetMs));
  const double rounds = std::floor(budget * speed / 1000);
  // Written as a negation so that a NaN from the speed ends here too.
  if (!(rounds >= 1)) return kNoRoundsCost;
  // 1000 ms at speed 100 gives 100 rounds; 8 * log2(100) is about 53.2, so the cost is 54.
  return static_cast<int>(std::ceil(8 * std::log2(rounds)));
}

double RaisedSpeed(double stored, int cost, double elapsed_seconds) {
  if (!(elapsed_seconds > 0) || cost == kNoRoundsCost) return stored;
  const double measured = std::floor(std::exp2(cost * 0.125) / elapsed_seconds);
  // Stored 100 and measured 200 give (300 + 200) / 4 = 125.
  return measured > stored ? (3 * stored + measured) / 4 : stored;
}

}  // namespace identities
