// round, for numbers and for the time of day of datetimes: half away from
// zero at n decimals (n < 0: tens, hundreds..., or calendar steps), then the
// precision lowered by the count's trailing zeros down to the minimum m.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/foundation/time/gdatetime.h"
#include "engine/funcs/numbers/half_away_rounding.h"
#include "engine/funcs/numbers/number_handlers.h"
#include "engine/values/numbers/number_text.h"

namespace numbers {
namespace {

constexpr int kMaxPrecision = 16;
constexpr int kMaxFractionDigits = 6;

// 10^power by repeated squaring.
double PowerOfTen(int power) {
  double result = 1, square = 10;
  for (unsigned rest = static_cast<unsigned>(power); rest; rest >>= 1) {
    if (rest & 1) result *= square;
    square *= square;
  }
  return result;
}

struct Rounding {
  int decimals;  // n
  int minimum;   // m, at least 0
};

Rounding ReadRounding(const PositionalArguments& arguments) {
  const int n = arguments.Count() > 1 ? ToInt32(arguments[1].GetNumber()) : 0;
  const int m = arguments.Count() > 2 ? ToInt32(arguments[2].GetNumber()) : n;
  return {n, std::max(m, 0)};
}

// The precision after dropping the count's trailing zeros while it is above
// the minimum. A count of 0, or one beyond 2^53, has nothing but zeros to
// drop: the minimum at once, so no decimals argument makes this loop long.
int ReducedPrecision(double count, Rounding rounding) {
  int n = rounding.decimals;
  if (count == 0 || !(count < kExactIntegerLimit)) {
    n = std::min(n, rounding.minimum);
  } else {
    while (rounding.minimum < n && std::fmod(count, 10) == 0) {
      count /= 10;
      --n;
    }
  }
  return n < 1 ? 0 : std::min(n, kMaxPrecision);
}

// The unit of a datetime rounding as a factor on seconds: fractions of a
// second for n >= 0, else ten seconds, a minute, ten minutes, an hour, ten
// hours and a day.
double SecondsFactor(int n) {
  if (n >= 0) return PowerOfTen(n);
  static constexpr double kSteps[] = {10, 60, 600, 3600, 36000};
  return n < -5 ? 1.0 / 86400 : 1 / kSteps[-n - 1];
}

}  // namespace

// A value whose scaled magnitude is infinite or beyond 2^53 stays as it is
// (1e300 at 20 decimals, 1.5 at 400); a factor that vanishes (-400
// decimals) gives 0.
bool RoundNumber(ZenItem& result, const PositionalArguments& arguments) {
  const double x = arguments[0].GetNumber();
  const Rounding rounding = ReadRounding(arguments);
  // Beyond 10^400 a double is infinite anyway.
  const double f = PowerOfTen(static_cast<int>(std::min<long long>(std::llabs(rounding.decimals), 400)));
  // Tens, hundreds...: a division by the exact power, so 150 to -2 is 1.5
  // and rounds up.
  const bool to_tens = rounding.decimals < 0;
  const double scaled = to_tens ? std::fabs(x) / f : std::fabs(x) * f;
  double value, count;
  if (to_tens && !std::isfinite(f)) {
    value = count = 0;
  } else if (!(scaled < kExactIntegerLimit)) {
    value = x;
    count = scaled;
  } else {
    count = to_tens ? std::floor(scaled + 0.5) : HalfAwayCount(std::fabs(x), f);
    value = (x < 0 ? -1 : 1) * (to_tens ? count * f : count / f);
  }
  result.SetNumber(value, ReducedPrecision(count, rounding));
  return true;
}

// Rounding up to a full day carries into the next day (a time without date
// wraps round midnight).
bool RoundDateTime(ZenItem& result, const PositionalArguments& arguments) {
  const GDateTime& date = *arguments[0].GetDateTime();
  Rounding rounding = ReadRounding(arguments);
  // A datetime keeps at most 6 fraction digits: rounding at more is moot.
  rounding.decimals = std::min(rounding.decimals, kMaxFractionDigits);
  double seconds = date.HasTime() ? date.GetSeconds() : 0;
  if (date.GetMicroseconds() >= 0) seconds += date.GetMicroseconds() / 1e6;
  const double factor = SecondsFactor(rounding.decimals);
  const double scaled = seconds * factor;
  double count = scaled, rounded = seconds;
  if (scaled < kExactIntegerLimit) {
    count = std::floor(scaled + 0.5);
    rounded = count / factor;
  }
  // A time without date has no next day to carry into: it wraps round
  // midnight to 00:00:00.
  if (!date.HasDate() && rounded >= 86400) rounded -= 86400;
  GDateTime rounded_date;
  rounded_date.SetDouble(date.GetDayNumber() + rounded / 86400, ReducedPrecision(count, rounding));
  result.SetDateTimeCopy(rounded_date);
  return true;
}

}  // namespace numbers
