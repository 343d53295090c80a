// The handlers of the date and time functions (the table is
// date_functions.cpp). Local time is the zone (TZ) at the instant concerned;
// no handler reads the process's locale. Text that does not parse and values
// without the part asked for give undef, -1 or an empty datetime, never an
// error.
#pragma once

#include <cstdint>

#include "engine/foundation/time/gdatetime.h"
#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace dates {

// current_time.cpp
bool CurrentLocal(ZenItem& result, const PositionalArguments& arguments);
bool CurrentUtc(ZenItem& result, const PositionalArguments& arguments);

// zone_conversions.cpp
bool LocalToUtc(ZenItem& result, const PositionalArguments& arguments);
bool UtcToLocal(ZenItem& result, const PositionalArguments& arguments);
bool ToUnixTime(ZenItem& result, const PositionalArguments& arguments);
bool FromUnixTime(ZenItem& result, const PositionalArguments& arguments);

// date_parts.cpp
bool DayOfWeek(ZenItem& result, const PositionalArguments& arguments);
bool Year(ZenItem& result, const PositionalArguments& arguments);
bool Month(ZenItem& result, const PositionalArguments& arguments);
bool Day(ZenItem& result, const PositionalArguments& arguments);
bool DateFromParts(ZenItem& result, const PositionalArguments& arguments);
bool DateTimeFromParts(ZenItem& result, const PositionalArguments& arguments);

// date_formatting.cpp
bool FormatDateFirst(ZenItem& result, const PositionalArguments& arguments);
bool FormatPatternFirst(ZenItem& result, const PositionalArguments& arguments);
bool HttpDate(ZenItem& result, const PositionalArguments& arguments);

// date_parsing.cpp
bool ParseDate(ZenItem& result, const PositionalArguments& arguments);
bool ParseTime(ZenItem& result, const PositionalArguments& arguments);
bool ParseDateTime(ZenItem& result, const PositionalArguments& arguments);
bool ParseWithPattern(ZenItem& result, const PositionalArguments& arguments);
bool ParseWithPatterns(ZenItem& result, const PositionalArguments& arguments);

// time_of_day.cpp
bool DateSeconds(ZenItem& result, const PositionalArguments& arguments);
bool TextSeconds(ZenItem& result, const PositionalArguments& arguments);
bool SetTimeFromText(ZenItem& result, const PositionalArguments& arguments);
bool SetTimeFromSeconds(ZenItem& result, const PositionalArguments& arguments);

// Shared by the handlers (instants.cpp).
// Seconds since 1970 of the value's wall clock read as UTC (an unset time
// counts as midnight); only for a value with a date.
int64_t WallSeconds(const GDateTime& value);
// A value with the date and time of `seconds` since 1970 read as a wall
// clock; no date when it falls outside the calendar's range.
GDateTime FromWallSeconds(int64_t seconds);
// The local wall clock of an instant minus the instant: the zone's offset
// then, in whole seconds (0 when the instant cannot be shown).
int64_t LocalOffsetAt(int64_t instant);
// `micros` rounded to `precision` fraction digits and then to hundreds of
// microseconds; may reach 1000000, which the caller carries.
int RoundMicros(int micros, int precision);

}  // namespace dates
