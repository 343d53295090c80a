// The current time, local or UTC, to the millisecond.
#include "engine/funcs/dates/date_handlers.h"

namespace dates {
namespace {

// The precision is the truncated argument clamped to 0..6; 0 without one.
bool Current(ZenItem& result, const PositionalArguments& arguments, bool utc) {
  GDateTime now;
  now.SetNow(utc);
  int precision = 0;
  if (arguments.Count() > 0) {
    const double wanted = arguments[0].GetNumber();
    precision = !(wanted > 0) ? 0 : wanted >= 6 ? 6 : static_cast<int>(wanted);  // NaN too gives 0
  }
  now.SetPrecision(precision);
  result.SetDateTimeCopy(now);
  return true;
}

}  // namespace

bool CurrentLocal(ZenItem& result, const PositionalArguments& arguments) { return Current(result, arguments, false); }

bool CurrentUtc(ZenItem& result, const PositionalArguments& arguments) { return Current(result, arguments, true); }

}  // namespace dates
