#include "platform/time/local_time.h"

#include <cerrno>

namespace platform {

bool UtcTime(int64_t t, tm* out) {
  time_t value = static_cast<time_t>(t);
  return gmtime_r(&value, out) != nullptr;
}

bool LocalTime(int64_t t, tm* out) {
  time_t value = static_cast<time_t>(t);
  return localtime_r(&value, out) != nullptr;
}

bool LocalToTime(int year, int month, int day, int hour, int minute, int second, int64_t* out) {
  tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;  // let the zone rules of that day decide
  errno = 0;
  time_t result = mktime(&fields);
  // -1 is also a valid instant (1969-12-31 23:59:59 UTC): only errno tells.
  if (result == static_cast<time_t>(-1) && errno != 0) return false;
  *out = result;
  return true;
}

}  // namespace platform
