// Local time and UTC, and Unix times, each with the zone's offset at the
// instant concerned (a July date converted in January keeps its summer
// offset).
#include <cmath>

#include "engine/funcs/dates/date_handlers.h"

namespace dates {
namespace {

constexpr int kMicrosPerSecond = 1000000;

// `value` moved to another wall clock by `shift(instant)`: the instant is its
// wall clock as UTC with the fraction rounded to the value's precision
// (a rounding up to a whole second moves the clock on); the result keeps
// the precision. A value without date comes back unchanged.
template <typename Shift>
bool Shifted(ZenItem& result, const GDateTime& value, Shift shift) {
  if (!value.HasDate()) {
    result.SetDateTimeCopy(value);
    return true;
  }
  int micros = value.GetMicroseconds();
  int64_t carry = 0;
  if (micros >= 0) {
    micros = RoundMicros(micros, value.GetPrecision());
    if (micros >= kMicrosPerSecond) {
      micros -= kMicrosPerSecond;
      carry = 1;
    }
  }
  GDateTime shifted = FromWallSeconds(shift(value) + carry);
  if (shifted.HasDate() && micros >= 0) shifted.SetMicroseconds(micros);
  shifted.SetPrecision(value.GetPrecision());
  result.SetDateTimeCopy(shifted);
  return true;
}

}  // namespace

// A local hour that occurs twice or not at all is read as the platform's
// local-time conversion decides.
bool LocalToUtc(ZenItem& result, const PositionalArguments& arguments) {
  return Shifted(result, *arguments[0].GetDateTime(), [](const GDateTime& value) { return value.ToTime(true); });
}

bool UtcToLocal(ZenItem& result, const PositionalArguments& arguments) {
  return Shifted(result, *arguments[0].GetDateTime(), [](const GDateTime& value) {
    const int64_t instant = WallSeconds(value);
    return instant + LocalOffsetAt(instant);
  });
}

// Whole seconds in 64 bits, so times from 2038 on stay right; a value without
// date has no Unix time (-1). A missing time counts as midnight.
bool ToUnixTime(ZenItem& result, const PositionalArguments& arguments) {
  const GDateTime& value = *arguments[0].GetDateTime();
  const bool utc = arguments.Count() > 1 && arguments[1].GetBool();
  const int64_t seconds = !value.HasDate() ? -1 : value.ToTime(!utc);
  result.SetNumber(static_cast<double>(seconds), 0);
  return true;
}

// 0 and -1 stand for "no time": they give the empty datetime.
bool FromUnixTime(ZenItem& result, const PositionalArguments& arguments) {
  const double number = std::trunc(arguments[0].GetNumber());
  const bool utc = arguments.Count() > 1 && arguments[1].GetBool();
  GDateTime value;
  // Far outside the calendar's years the count cannot be a date anyway.
  constexpr double kFarOutside = 1e13;
  if (std::isfinite(number) && std::fabs(number) < kFarOutside && number != -1) {
    value.SetTime(static_cast<int64_t>(number), utc);
  }
  result.SetDateTimeCopy(value);
  return true;
}

}  // namespace dates
