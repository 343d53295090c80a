// The arithmetic the date handlers share: wall clocks as second counts, zone
// offsets and the rounding of fractions.
#include <algorithm>
#include <ctime>

#include "engine/funcs/dates/date_handlers.h"
#include "platform/time/local_time.h"

namespace dates {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

int64_t WallSeconds(const GDateTime& value) { return value.ToTime(false); }

GDateTime FromWallSeconds(int64_t seconds) {
  const int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const int64_t day_number = days + GDateTime::kUnixEpochDay;
  // Beyond the calendar's range either way there is no date to show.
  if (day_number <= 0 || day_number > GDateTime::DateToDays(31, 12, GDateTime::kLastYear)) return GDateTime();
  GDateTime value(static_cast<int>(day_number));
  if (!value.HasDate()) return GDateTime();
  value.SetSeconds(static_cast<int>(seconds - days * kSecondsPerDay));
  return value;
}

int64_t LocalOffsetAt(int64_t instant) {
  tm fields;
  if (!platform::LocalTime(instant, &fields)) return 0;
  return fields.tm_gmtoff;
}

int RoundMicros(int micros, int precision) {
  const int scale = static_cast<int>(IntPow(10, 6 - std::clamp(precision, 0, 6)));
  const int rounded = (micros + scale / 2) / scale * scale;
  return (rounded + 50) / 100 * 100;
}

}  // namespace dates
