// A number made an int32 the way the tags need it: truncated toward zero and
// kept within the int32 range (the plain conversion of a larger double is
// undefined); NaN gives 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

inline int32_t SaturatedInt32(double number) {
  if (std::isnan(number)) return 0;
  if (number >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (number <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::trunc(number));
}
