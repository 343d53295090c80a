// Conversions between the 64-bit time value (seconds since 1970-01-01 UTC)
// and broken-down calendar time, in UTC or in the machine's local zone (TZ).
//
// Local conversions use the zone rules in force at the instant concerned, so a
// January time and a July time each get their own offset whatever today's
// daylight-saving state is.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// The broken-down UTC time of `t`; false when `t` is beyond what it can show.
bool UtcTime(int64_t t, tm* out);

// The broken-down local time of `t`; false when `t` is beyond what it can show.
bool LocalTime(int64_t t, tm* out);

// The time value of a local wall-clock time (year, month 1-12, day, hour,
// minute, second). A time that occurs twice (when clocks go back) takes one
// of the two (glibc: the later, in standard time); one that does not exist
// (when clocks go forward) is read with the offset before the change. False
// when out of range.
bool LocalToTime(int year, int month, int day, int hour, int minute, int second, int64_t* out);

}  // namespace platform
