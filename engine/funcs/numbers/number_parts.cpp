// Precision, integer parts, magnitude and sign: prec, setprec, int, ceil,
// floor, abs and sign.
#include <algorithm>
#include <cmath>

#include "engine/foundation/time/gdatetime.h"
#include "engine/funcs/numbers/number_handlers.h"
#include "engine/values/numbers/number_text.h"

namespace numbers {

// A datetime's precision is its display format code.
bool Prec(ZenItem& result, const PositionalArguments& arguments) {
  result.SetNumber(arguments[0].GetPrecision(), 0);
  return true;
}

// A new value: the variable passed keeps its own precision; the result
// carries the argument's name.
bool SetPrec(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& value = arguments[0];
  const int precision = std::clamp(ToInt32(arguments[1].GetNumber()), 0, 16);
  const GStr name = value.GetName();
  if (value.GetType() == ZEN_DATETIME) {
    GDateTime date = *value.GetDateTime();
    date.SetPrecision(precision);
    result.SetDateTimeCopy(date);
  } else {
    result.SetNumber(value.GetNumber(), precision);
  }
  if (value.HasName()) result.SetName(&name);
  return true;
}

// NaN and values beyond 32 bits give -2147483648, never an undefined cast.
bool Int(ZenItem& result, const PositionalArguments& arguments) {
  result.SetNumber(ToInt32(arguments[0].GetNumber()), 0);
  return true;
}

bool Ceil(ZenItem& result, const PositionalArguments& arguments) {
  result.SetNumber(std::ceil(arguments[0].GetNumber()), 0);
  return true;
}

bool Floor(ZenItem& result, const PositionalArguments& arguments) {
  result.SetNumber(std::floor(arguments[0].GetNumber()), 0);
  return true;
}

// Keeps the argument's precision.
bool Abs(ZenItem& result, const PositionalArguments& arguments) {
  const double x = arguments[0].GetNumber();
  result.SetNumber(x < 0 ? -x : x, arguments[0].GetPrecision());
  return true;
}

// NaN has sign 0.
bool Sign(ZenItem& result, const PositionalArguments& arguments) {
  const double x = arguments[0].GetNumber();
  result.SetNumber(x > 0 ? 1 : x < 0 ? -1 : 0, 0);
  return true;
}

}  // namespace numbers
