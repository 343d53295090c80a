// The parts of a date, and dates built from parts.
#include <cmath>
#include <cstdint>

#include "engine/funcs/dates/date_handlers.h"

namespace dates {
namespace {

// The fields the parts are kept in: a signed 16-bit year, unsigned 16-bit
// month, day and time parts, and a 32-bit nanosecond count.
constexpr double kYearLow = -32768;
constexpr double kYearHigh = 32767;
constexpr double kPartHigh = 65535;
constexpr double kMicrosHigh = 4294967;  // UINT32_MAX nanoseconds

// The truncated argument when it fits its field; false otherwise (NaN too):
// a part that would wrap round would make a valid but wrong date.
bool ReadPart(const ZenItem& argument, double low, double high, int64_t* out) {
  const double value = std::trunc(argument.GetNumber());
  if (!(value >= low && value <= high)) return false;
  *out = static_cast<int64_t>(value);
  return true;
}

template <typename Part>
bool DatePart(ZenItem& result, const PositionalArguments& arguments, Part part) {
  const GDateTime& value = *arguments[0].GetDateTime();
  if (!value.HasDate()) {
    result.SetUndef();
  } else {
    result.SetNumber(part(value), 0);
  }
  return true;
}

}  // namespace

// 1 for Monday to 7 for Sunday.
bool DayOfWeek(ZenItem& result, const PositionalArguments& arguments) {
  return DatePart(result, arguments, [](const GDateTime& value) { return value.GetDayNumber() % 7 + 1; });
}

bool Year(ZenItem& result, const PositionalArguments& arguments) {
  return DatePart(result, arguments, [](const GDateTime& value) { return value.GetYear(); });
}

bool Month(ZenItem& result, const PositionalArguments& arguments) {
  return DatePart(result, arguments, [](const GDateTime& value) { return value.GetMonth(); });
}

bool Day(ZenItem& result, const PositionalArguments& arguments) {
  return DatePart(result, arguments, [](const GDateTime& value) { return value.GetDay(); });
}

// An impossible date gives the empty datetime.
bool DateFromParts(ZenItem& result, const PositionalArguments& arguments) {
  int64_t year, month, day;
  GDateTime value;
  if (ReadPart(arguments[0], kYearLow, kYearHigh, &year) && ReadPart(arguments[1], 0, kPartHigh, &month) &&
      ReadPart(arguments[2], 0, kPartHigh, &day)) {
    value = GDateTime(GDateTime::DateToDays(static_cast<int>(day), static_cast<int>(month), static_cast<int>(year)));
  }
  result.SetDateTimeCopy(value);
  return true;
}

// Over-large time parts carry upwards: nanoseconds into seconds, seconds into
// minutes, minutes into hours, hours into the day, but the day never into the
// month, so 32 December is an impossible date and the value keeps only its
// time. A part outside its field gives the empty datetime.
bool DateTimeFromParts(ZenItem& result, const PositionalArguments& arguments) {
  const int count = arguments.Count();
  int64_t year, month, day, hour, minute, second = 0, micros = 0;
  const bool fits = ReadPart(arguments[0], kYearLow, kYearHigh, &year) &&
                    ReadPart(arguments[1], 0, kPartHigh, &month) && ReadPart(arguments[2], 0, kPartHigh, &day) &&
                    ReadPart(arguments[3], 0, kPartHigh, &hour) && ReadPart(arguments[4], 0, kPartHigh, &minute) &&
                    (count < 6 || ReadPart(arguments[5], 0, kPartHigh, &second)) &&
                    (count < 7 || ReadPart(arguments[6], 0, kMicrosHigh, &micros));
  GDateTime value;
  if (fits) {
    int64_t nanos = micros * 1000;
    second += nanos / 1000000000;
    nanos %= 1000000000;
    minute += second / 60;
    second %= 60;
    hour += minute / 60;
    minute %= 60;
    day += hour / 24;
    hour %= 24;
    // A carried day beyond the month's length is simply no date.
    const int day_number = day > 31 ? 0 : GDateTime::DateToDays(static_cast<int>(day), static_cast<int>(month),
                                                                   static_cast<int>(year));
    value = GDateTime(day_number);
    value.SetSeconds(static_cast<int>(hour * 3600 + minute * 60 + second));
    value.SetMicroseconds(static_cast<int>(nanos / 1000));
    value.SetPrecision(count == 7 ? 6 : 0);
  }
  result.SetDateTimeCopy(value);
  return true;
}

}  // namespace dates
