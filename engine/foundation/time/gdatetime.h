// GDateTime: the engine's calendar value, behind the language's datetime values.
//
// A value has up to three parts, each optional:
// - a date, kept as its Julian day number (2000-01-01 is 2451545); only dates
//   from 1753-01-01 to 2099-12-31 exist, any other is "no date" (day number 0);
// - the time of day in seconds, 0 to 86399 (-1: no time);
// - microseconds, 0 to 999999 (-1: none);
// plus a precision: the number of fraction digits the default text form shows
// (0 to 6; -1 after a free-form parse without fraction, shown as 0).
//
// Day, month and year are derived from the day number lazily: the stale flag
// says they must be recomputed (Validate does it). Reading them through the
// const getters is always correct, stale or not.
//
// The whole-value setters (SetNow, SetTime, SetFileTime, SetTimestamp,
// SetDouble, Parse, ParsePattern) first clear the value to no date, no time and
// precision 0. Invalid input never raises: it leaves a value without date and
// time (or false from ParsePattern).
//
// Local time always means the zone rules (TZ) of the instant concerned.
// "Now" comes from platform::CurrentClock(), so tests can set it.
//
// A value is not synchronised: one value must not be changed by two threads at
// once, nor read while another thread changes it.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

// An ODBC timestamp record (the layout of SQL_TIMESTAMP_STRUCT).
struct GTimestampRecord {
  int16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint32_t fraction;  // nanoseconds
};

class GDateTime {
 public:
  static constexpr int kFirstYear = 1753;
  static constexpr int kLastYear = 2099;
  static constexpr int kUnixEpochDay = 2440588;  // 1970-01-01

  // No date, no time, precision 0.
  GDateTime() = default;
  // The date of a day number (validated: an invalid one gives no date).
  explicit GDateTime(int day_number);

  // Whole-value setters.
  // The current local time (UTC when `utc`), to the millisecond; precision 3.
  void SetNow(bool utc = false);
  // A time value (seconds since 1970 UTC) as local time, or as UTC when `utc`;
  // no microseconds, precision 0. 0, an instant outside the date range and a
  // time the calendar cannot show all give no date and no time.
  void SetTime(int64_t time, bool utc = false);
  // A Windows file time (100-ns intervals since 1601-01-01 UTC), whole seconds,
  // through SetTime.
  void SetFileTime(uint64_t file_time, bool utc = false);
  // A database timestamp: date from year, month and day (no date when that is
  // not a valid date), time from hour, minute and second (no time when one of
  // them is out of range), microseconds = fraction / 1000; precision clamped
  // to 0..6.
  void SetTimestamp(const GTimestampRecord& record, int precision);
  // A day number with the fraction of the day (2451545.5 is 2000-01-01
  // 12:00:00), the fraction rounded to `precision` digits (clamped to 0..6).
  void SetDouble(double value, int precision);
  // Free-form text: "2026-12-10", "12/10/2026", "10.12.2026 14:30:15.25",
  // "14:30", "20261210143000". Text that does not parse gives no date and no
  // time.
  void Parse(const char* text);
  // Text read along a pattern, in runs of one repeated character: D, M, h, m,
  // s take up to 2 characters as "%2d" reads them (leading blanks and a "+"
  // count; a "-" fails); "YY" 2, other Y runs up to 4, and a year has 2
  // digits (below 50 is 20xx, else 19xx) or 4 (1901..2099); f any number of
  // digits, cut to microseconds, their count the precision. A run longer than
  // one letter needs exactly that many characters; any other character must
  // appear in the text as often as in the pattern. Blanks around the text are
  // ignored; other text left over fails, and strict mode also fails when the
  // pattern is not used up. Lenient: date letters up to the pattern's next
  // blank that the text skips (it reaches a blank or ends) take today's values.
  // A date read must be complete and valid, a time needs an hour with minutes
  // (hours to 23, minutes and seconds to 59). True when a date or a time was
  // read; false, leaving an empty value, on any failure.
  bool ParsePattern(const char* text, const char* pattern, bool lenient);

  // Part setters: they change only their own part.
  // The date of a day number, validated; keeps the time.
  void SetDayNumber(int day_number);
  // Seconds of the day, or no time when `seconds` is outside 0..86399.
  void SetSeconds(int seconds);
  // Microseconds, or none when outside 0..999999.
  void SetMicroseconds(int microseconds);
  void SetPrecision(int precision) { precision_ = static_cast<int16_t>(precision); }

  bool HasDate() const { return day_number_ != 0; }
  bool HasTime() const { return seconds_ >= 0; }
  int GetDayNumber() const { return day_number_; }
  int GetSeconds() const { return seconds_; }
  int GetMicroseconds() const { return microseconds_; }
  int GetPrecision() const { return precision_; }
  // Calendar fields of the date; 0 without a date.
  int GetDay() const;
  int GetMonth() const;
  int GetYear() const;
  bool IsStale() const { return stale_; }

  // Day number + seconds / 86400 + microseconds / 86400000000 (unset parts
  // count 0; no date counts as day 0).
  double ToDouble() const;
  // The time value (seconds since 1970 UTC) of the date and time (an unset
  // time counts 0). With `local` the value is read as local time of its own
  // day. Without a date the day counts as day number 0, far before 1970.
  int64_t ToTime(bool local = false) const;

  // -1, 0 or 1, by day numbers when both have a date, then by seconds when both
  // have a time, then by microseconds when both have them: parts missing on
  // either side are skipped, so a date-only value equals every time of its day.
  static int Compare(const GDateTime& a, const GDateTime& b);

  // Recomputes day, month and year when stale; a date outside the range or not
  // in the calendar becomes no date.
  void Validate();

  // The day number of a date, or 0 for one outside 1753..2099 or not in the
  // calendar (31 February).
  static int DateToDays(int day, int month, int year);
  // The Julian day number of any Gregorian date from 1 March of year 0 on,
  // without range or calendar checks.
  static int64_t JulianDay(int day, int month, int year);
  // The date of a day number; all zero for day numbers up to 1721119.
  static void DaysToDate(int day_number, int* day, int* month, int* year);
  static bool IsLeapYear(int year);
  static int DaysInMonth(int month, int year);

  // The date alone, "" without a date or for an unknown form:
  // 0 "DD.MM.YYYY", 1 "YYYY.MM.DD", 2 "MM/YYYY", 3 "YYYYMMDD", 4 "YYYY-MM-DD".
  GStr FormatDate(int form) const;
  // Without pattern the default text form: "YYYY-MM-DD hh:mm:ss.fff" with the
  // parts present, the fraction at `precision` digits (-1: the value's own),
  // cut (never rounded up into the next second). With a pattern, runs of one
  // repeated letter are replaced, each number with at least as many digits as
  // the run is long (AppendDigits): C the century; Y the year within the
  // century after a C run or for "YY", else the whole year; M, D month and
  // day; h, m, s the time (0 without one); f the fraction cut to the run's
  // length (at most 6). Other characters are copied.
  GStr Format(const char* pattern = nullptr, int precision = -1) const;

 private:
  void Clear();
  // Set date and time of a cleared value from broken-down fields (year, month
  // 1-12, day, seconds of the day) or from a time value; false, leaving the
  // value cleared, when the date does not exist.
  bool SetFromFields(int year, int month, int day, int seconds);
  bool SetFromInstant(int64_t time, bool utc);
  void Calendar(int* day, int* month, int* year) const;
  void FormatPattern(GStr& out, const char* pattern) const;

  int32_t day_number_ = 0;
  bool stale_ = false;
  int32_t day_ = 0;
  int32_t month_ = 0;
  int32_t year_ = 0;
  int32_t seconds_ = -1;
  int32_t microseconds_ = -1;
  int16_t precision_ = 0;
};

// Appends `number` with zeros on the left to at least `width` digits, more
// when the number needs them, but never more than 6 (the lowest six digits of
// a larger number); a width of 7 or more writes 6 digits, below 1 nothing.
// Negative numbers are written as 0.
void AppendDigits(GStr& out, int width, int number);

// x to the power n (n >= 0), in integers.
int64_t IntPow(int64_t x, int n);
