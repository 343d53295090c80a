// Half away from zero at a scale, decided on the exact product: the half is
// added to |x| × factor before that product is rounded to a double, so
// 2.675 at 2 decimals (267.4999... in binary) gives 267, as the Windows
// runtime's extended precision gives it, and not the 268 that rounding the
// product first (to 267.5) would give.
#pragma once

#include <cmath>

// From 2^53 on a double holds no fraction: nothing is left to round.
constexpr double kExactIntegerLimit = 9007199254740992.0;

// floor(magnitude × factor + 0.5) for a magnitude of 0 or more whose scaled
// value is below 2^53.
inline double HalfAwayCount(double magnitude, double factor) {
  double count = std::floor(magnitude * factor + 0.5);
  // The fused product is exact before its one rounding, which keeps the sign.
  if (std::fma(magnitude, factor, 0.5 - count) < 0) count -= 1;
  return count;
}
