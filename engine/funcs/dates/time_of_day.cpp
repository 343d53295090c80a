// The time of day in seconds, and a date's time of day replaced.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/funcs/dates/date_handlers.h"

namespace dates {
namespace {

constexpr int kMicrosPerSecond = 1000000;
constexpr int64_t kSecondsPerDay = 86400;

// A time written in text: "h:m[:s]" or two to three two-digit groups
// ("1030", "103015"), then after the first "." the fraction's digits.
struct TimeText {
  bool found = false;
  int64_t seconds = 0;  // s + 60 m + 3600 h, unchecked
  const char* fraction = nullptr;
  int fraction_digits = 0;
};

TimeText ReadTimeText(const char* text) {
  TimeText time;
  // Nine digits at most per number keep the reading defined.
  int hour = 0, minute = 0, second = 0;
  int numbers = sscanf(text, "%9d:%9d:%9d", &hour, &minute, &second);
  if (numbers < 2) {
    second = 0;
    numbers = sscanf(text, "%2d%2d%2d", &hour, &minute, &second);
  }
  if (numbers < 2) return time;
  if (numbers == 2) second = 0;
  time.found = true;
  time.seconds = second + 60LL * minute + 3600LL * hour;
  if (const char* dot = strchr(text, '.')) {
    time.fraction = dot + 1;
    time.fraction_digits = static_cast<int>(strspn(time.fraction, "0123456789"));
  }
  return time;
}

// The fraction's first `digits` digits in microseconds, rounded to the
// nearest `step` microseconds.
int FractionMicros(const TimeText& time, int digits, int step) {
  double micros = 0;
  double place = 100000;
  for (int i = 0; i < digits; ++i, place /= 10) micros += (time.fraction[i] - '0') * place;
  return static_cast<int>(std::llround(micros / step)) * step;
}

// A copy of the date with the time of day given in seconds and microseconds
// (a whole second of microseconds carries over); outside the day the time
// is removed.
bool SetTimeOfDay(ZenItem& result, const GDateTime& date, int64_t seconds, int micros, int precision) {
  GDateTime value = date;
  if (micros >= kMicrosPerSecond) {
    seconds += micros / kMicrosPerSecond;
    micros %= kMicrosPerSecond;
  }
  if (seconds < 0 || seconds >= kSecondsPerDay || micros < 0) {
    value.SetSeconds(-1);
    value.SetMicroseconds(-1);
    value.SetPrecision(0);
  } else {
    value.SetSeconds(static_cast<int>(seconds));
    value.SetMicroseconds(micros);
    value.SetPrecision(std::clamp(precision, 0, 6));
  }
  result.SetDateTimeCopy(value);
  return true;
}

}  // namespace

// The fraction counts from one microsecond on.
bool DateSeconds(ZenItem& result, const PositionalArguments& arguments) {
  const GDateTime& value = *arguments[0].GetDateTime();
  if (!value.HasTime()) {
    result.SetUndef();
    return true;
  }
  double seconds = value.GetSeconds();
  if (value.GetMicroseconds() >= 1) seconds += value.GetMicroseconds() / 1e6;
  result.SetNumber(seconds, std::max(value.GetPrecision(), 0));
  return true;
}

// Six fraction digits at most, rounded to the microsecond; as many decimals
// as the fraction has digits.
bool TextSeconds(ZenItem& result, const PositionalArguments& arguments) {
  const TimeText time = ReadTimeText(arguments[0].GetString());
  if (!time.found) {
    result.SetUndef();
    return true;
  }
  const int digits = std::min(time.fraction_digits, 6);
  const double micros = digits > 0 ? FractionMicros(time, digits, 1) : 0;
  result.SetNumber(static_cast<double>(time.seconds) + micros / 1e6, digits);
  return true;
}

// Every fraction digit counts, rounded to hundreds of microseconds; a text
// without time removes the time.
bool SetTimeFromText(ZenItem& result, const PositionalArguments& arguments) {
  const TimeText time = ReadTimeText(arguments[1].GetString());
  if (!time.found) return SetTimeOfDay(result, *arguments[0].GetDateTime(), -1, 0, 0);
  const int micros = time.fraction_digits > 0 ? FractionMicros(time, time.fraction_digits, 100) : 0;
  return SetTimeOfDay(result, *arguments[0].GetDateTime(), time.seconds, micros, time.fraction_digits);
}

// The number's decimals are the precision; its fraction is rounded to
// hundreds of microseconds.
bool SetTimeFromSeconds(ZenItem& result, const PositionalArguments& arguments) {
  const double number = arguments[1].GetNumber();
  const GDateTime& date = *arguments[0].GetDateTime();
  if (!(number >= 0 && number < kSecondsPerDay)) return SetTimeOfDay(result, date, -1, 0, 0);
  const double whole = std::floor(number);
  const int micros = static_cast<int>(std::llround((number - whole) * 1e4)) * 100;
  return SetTimeOfDay(result, date, static_cast<int64_t>(whole), micros, arguments[1].GetPrecision());
}

}  // namespace dates
