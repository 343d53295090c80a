/*
 * Checks the rest of GDateTime: the calendar, conversion from and to doubles, Unix times, file
 * times and timestamp records, formatting, comparison and the setters. A value holds a day number,
 * seconds of the day and microseconds, and each part can be missing; many rows test what a missing
 * or refused part does to the result. Small helpers build values inside the tables. Tests that
 * depend on local time install a time zone first, and the one for SetNow installs a clock as well.
 */
#include "engine/foundation/time/gdatetime.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/fakes/fake_clock.h"
#include "tests/fakes/scoped_time_zone.h"

namespace {

// One instant in winter and one in summer, so a conversion that used a single offset for both
// would fail on one of them.
constexpr int64_t kJan15Noon = 1768478400;  // 2026-01-15 12:00:00 UTC
constexpr int64_t kJul15Noon = 1784116800;  // 2026-07-15 12:00:00 UTC

GDateTime FromDouble(double value, int precision) {
  GDateTime dt;
  dt.SetDouble(value, precision);
  return dt;
}

GDateTime FromTime(int64_t time, bool utc) {
  GDateTime dt;
  dt.SetTime(time, utc);
  return dt;
}

// 2026-12-10 14:30:15 with the given microseconds and precision.
GDateTime December10(int micros, int precision) {
  GDateTime dt(GDateTime::DateToDays(10, 12, 2026));
  // 14:30:15 is second 52215 of the day. Callers pass -1 microseconds for a value without a
  // fraction.
  dt.SetSeconds(14 * 3600 + 30 * 60 + 15);
  dt.SetMicroseconds(micros);
  dt.SetPrecision(precision);
  return dt;
}

TEST(GDateTimeCalendar, DateToDays) {
  struct Row {
    int day, month, year, expected;
  };
  // Day numbers are Julian day numbers, with 2440588 for 1970-01-01. A day that does not exist, or
  // a year outside 1753 to 2099, gives 0: 29 February is valid in 2000 but not in 1900.
  const Row rows[] = {
      {1, 1, 2000, 2451545},  {1, 1, 1970, 2440588},  {29, 2, 2000, 2451604},
      {31, 12, 2099, 2488069}, {1, 1, 1753, 2361331},  {29, 2, 2024, 2460370},
      {29, 2, 1900, 0},       {29, 2, 2026, 0},       {1, 1, 1752, 0},
      {31, 12, 1752, 0},      {1, 1, 2100, 0},        {31, 4, 2026, 0},
      {0, 1, 2000, 0},        {32, 1, 2000, 0},       {1, 0, 2000, 0},
      {1, 13, 2000, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(GDateTime::DateToDays(r.day, r.month, r.year), r.expected)
        << r.day << "." << r.month << "." << r.year;
  }
}

TEST(GDateTimeCalendar, EveryDayOfTheRangeRoundTripsAndMatchesTheCivilCalendar) {
  // Taken from DateToDays once and from then on just counted up, so a gap or a repeated number
  // anywhere in the range shows at the first wrong day.
  int expected = GDateTime::DateToDays(1, 1, 1753);
  for (int year = 1753; year <= 2099; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= GDateTime::DaysInMonth(month, year); ++day, ++expected) {
        int number = GDateTime::DateToDays(day, month, year);
        ASSERT_EQ(number, expected) << day << "." << month << "." << year;
        // A second opinion from the fake clock's calendar. Midnight is a whole multiple of
        // 86400000000 microseconds, so the division is exact for days before 1970 too.
        ASSERT_EQ(number, FakeClock::UtcMicros(year, month, day, 0, 0, 0) / 86400000000 +
                              GDateTime::kUnixEpochDay);
        int d, m, y;
        GDateTime::DaysToDate(number, &d, &m, &y);
        // Day and month are compared as one number: 10 December gives 101200. A month adds at most
        // 1200, so no two dates of a year collide.
        ASSERT_EQ(d * 10000 + m * 100, day * 10000 + month * 100) << number;
        ASSERT_EQ(y, year) << number;
      }
    }
  }
}

TEST(GDateTimeCalendar, DaysToDateBelowTheCalendarIsZero) {
  // Starting from 1 makes outputs that were left unwritten show up as a sum of 3.
  int d = 1, m = 1, y = 1;
  GDateTime::DaysToDate(1721119, &d, &m, &y);
  EXPECT_EQ(d + m + y, 0);
}

TEST(GDateTimeCalendar, LeapYears) {
  // 2000 is a leap year as a multiple of 400, while 1800, 1900 and 2100 are divisible by 100 but
  // not by 400.
  for (int year : {1756, 1904, 2000, 2024, 2096}) EXPECT_TRUE(GDateTime::IsLeapYear(year)) << year;
  for (int year : {1753, 1800, 1900, 2026, 2100}) EXPECT_FALSE(GDateTime::IsLeapYear(year)) << year;
  EXPECT_EQ(GDateTime::DaysInMonth(2, 2000), 29);
  EXPECT_EQ(GDateTime::DaysInMonth(2, 1900), 28);
}

TEST(GDateTimeCalendar, DayNumbersOutsideTheRangeAreNoDate) {
  // 2361330 is the day before 1753-01-01 and 2488070 the day after 2099-12-31, so both ends are
  // tested one step outside.
  for (int number : {0, -5, 1721119, 2361330, 2488070}) {
    GDateTime dt(number);
    EXPECT_FALSE(dt.HasDate()) << number;
    EXPECT_EQ(dt.GetYear(), 0) << number;
  }
  GDateTime last(2488069);
  EXPECT_EQ(last.FormatDate(4), "2099-12-31");
}

TEST(GDateTimeCalendar, CalendarFieldsFollowTheDayNumberAcrossACarry) {
  GDateTime dt(GDateTime::DateToDays(28, 2, 2024));
  dt.SetSeconds(3600);
  EXPECT_FALSE(dt.IsStale());
  // Moves the value from 28 February over the leap day to 1 March; the quarter day is 06:00. Day
  // and month must already be right in the getters that follow, before Validate is called.
  dt.SetDouble(GDateTime::DateToDays(1, 3, 2024) + 0.25, 0);
  EXPECT_EQ(dt.GetDay(), 1);
  EXPECT_EQ(dt.GetMonth(), 3);
  dt.Validate();
  EXPECT_FALSE(dt.IsStale());
  EXPECT_EQ(dt.Format(), "2024-03-01 06:00:00");
}

TEST(GDateTimeDouble, SetDoubleAndToDouble) {
  struct Row {
    double value;
    int precision;
    const char* text;
  };
  // The whole part is the day number and starts at midnight, so .5 is noon. A whole part of 0
  // gives a time without a date: 0.75 is 18:00. In the carry row, 23:59:59.9996 rounds to
  // 24:00:00.000 at three digits and so becomes the next day. Values outside the calendar, NaN and
  // infinity give an empty value.
  const Row rows[] = {
      {2451545.5, 0, "2000-01-01 12:00:00"},
      {2451545.5, 9, "2000-01-01 12:00:00.000000"},
      {2451545.5, -3, "2000-01-01 12:00:00"},
      {2451545.0, 0, "2000-01-01 00:00:00"},
      {0.75, 0, "18:00:00"},
      {2451545 + 45015.25 / 86400, 2, "2000-01-01 12:30:15.25"},
      // Rounding the fraction carries into the second, the second into the day.
      {2451545 + 86399.9996 / 86400, 3, "2000-01-02 00:00:00.000"},
      {2451545 + 59.9996 / 86400, 3, "2000-01-01 00:01:00.000"},
      {2488070.5, 0, ""},
      {1721119.5, 0, ""},
      {-1.5, 0, ""},
      {NAN, 0, ""},
      {INFINITY, 0, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(FromDouble(r.value, r.precision).Format(), r.text) << r.value;

  // SetDouble brings the precision into 0 to 6.
  EXPECT_EQ(FromDouble(2451545.5, -3).GetPrecision(), 0);
  EXPECT_EQ(FromDouble(2451545.5, 9).GetPrecision(), 6);
  GDateTime dt = FromDouble(2451545.5, 3);
  EXPECT_DOUBLE_EQ(dt.ToDouble(), 2451545.5);
  EXPECT_DOUBLE_EQ(GDateTime().ToDouble(), 0.0);
  EXPECT_DOUBLE_EQ(GDateTime(2451545).ToDouble(), 2451545.0);
}

TEST(GDateTimeDouble, MicrosecondsAreMultiplesOfOneHundred) {
  // A double of this size moves in steps of about 40 microseconds, so the last digits are not
  // reliable. 123456 is rounded to the nearest hundred, 123500.
  GDateTime dt = FromDouble(2451545 + 10.123456 / 86400, 6);
  EXPECT_EQ(dt.GetSeconds(), 10);
  EXPECT_EQ(dt.GetMicroseconds(), 123500);
}

TEST(GDateTimeFormat, DefaultForm) {
  GDateTime time_only;
  time_only.SetSeconds(3661);
  struct Row {
    GDateTime value;
    int precision;
    const char* text;
  };
  // The number after the value is the precision given to Format: -1 uses the value's own, and
  // anything above 6 counts as 6. A missing fraction prints as zeros when digits are asked for,
  // and a value without a time ignores the precision.
  const Row rows[] = {
      {December10(123456, 3), -1, "2026-12-10 14:30:15.123"},
      {December10(123456, 0), -1, "2026-12-10 14:30:15"},
      {December10(123456, -1), -1, "2026-12-10 14:30:15"},
      {December10(123456, 0), 6, "2026-12-10 14:30:15.123456"},
      {December10(123456, 0), 9, "2026-12-10 14:30:15.123456"},
      {December10(-1, 0), 2, "2026-12-10 14:30:15.00"},
      // Cut, not rounded: 999600 us must not read as .000 of the same second.
      {December10(999600, 3), -1, "2026-12-10 14:30:15.999"},
      {GDateTime(2451545), 3, "2000-01-01"},
      {time_only, -1, "01:01:01"},
      {GDateTime(), 3, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(r.value.Format(nullptr, r.precision), r.text) << r.text;
}

TEST(GDateTimeFormat, Patterns) {
  struct Row {
    const char* pattern;
    GDateTime value;
    const char* text;
  };
  // CC is the century and YY the last two digits of the year, while Y and YYY print all four.
  // Fractions are cut: 50000 us is .05, so a single f prints 0, and a run of eight still prints
  // six digits. Unlike the default form, a pattern prints missing parts as zeros.
  const Row rows[] = {
      {"CCYYMMDD_hhmmss_fff", December10(250000, 2), "20261210_143015_250"},
      {"D.M.YYYY", December10(0, 0), "10.12.2026"},
      {"YYMMDD_hhmmss", December10(0, 0), "261210_143015"},
      {"YYYYMMDD_hhmm", December10(0, 0), "20261210_1430"},
      {"CCYYMMDDhhmmss.fff", December10(999600, 3), "20261210143015.999"},
      {"CCYYMMDDhhmmss", December10(0, 0), "20261210143015"},
      {"Y", December10(0, 0), "2026"},
      {"YYY", December10(0, 0), "2026"},
      {"C", December10(0, 0), "20"},
      {"[hh h:m f]", December10(50000, 0), "[14 14:30 0]"},
      {"ffffffff", December10(123456, 0), "123456"},
      {"hh:mm:ss", GDateTime(2451545), "00:00:00"},
      {"DD.MM.YYYY", GDateTime(), "00.00.0000"},
      {"", December10(0, 0), ""},
  };
  for (const Row& r : rows) EXPECT_EQ(r.value.Format(r.pattern), r.text) << r.pattern;
}

TEST(GDateTimeFormat, FormatDateForms) {
  GDateTime dt(GDateTime::DateToDays(5, 3, 2026));
  // Forms 0 to 4 exist; a number on either side of them gives an empty text.
  const char* expected[] = {"05.03.2026", "2026.03.05", "03/2026", "20260305", "2026-03-05", ""};
  for (int form = 0; form < 6; ++form) EXPECT_EQ(dt.FormatDate(form), expected[form]) << form;
  EXPECT_EQ(dt.FormatDate(-1), "");
  EXPECT_EQ(GDateTime().FormatDate(4), "");
}

TEST(GDateTimeFormat, AppendDigits) {
  struct Row {
    int width, number;
    const char* text;
  };
  // The width is a minimum, so 2026 at width 2 keeps its four digits. Six digits are the most:
  // 1234567 loses its first, and 1000000 leaves 0, padded to "0000" at width 4. A negative number
  // prints as zeros, and a width below 1 appends nothing.
  const Row rows[] = {
      {2, 5, "05"},   {2, 2026, "2026"},    {2, 1234567, "234567"}, {7, 5, "000005"},
      {0, 5, ""},     {-1, 5, ""},          {1, 0, "0"},            {6, 999999, "999999"},
      {3, -4, "000"}, {4, 1000000, "0000"},
  };
  for (const Row& r : rows) {
    // The "x" shows that digits are appended and that earlier text stays.
    GStr out("x");
    AppendDigits(out, r.width, r.number);
    EXPECT_EQ(out, GStr("x") + r.text) << r.width << " " << r.number;
  }
  EXPECT_EQ(IntPow(10, 0), 1);
  EXPECT_EQ(IntPow(10, 6), 1000000);
  EXPECT_EQ(IntPow(2, 10), 1024);
}

TEST(GDateTimeCompare, MissingPartsAreSkipped) {
  GDateTime date_only(GDateTime::DateToDays(10, 12, 2026));
  GDateTime next_day(GDateTime::DateToDays(11, 12, 2026));
  GDateTime noon;
  noon.SetSeconds(43200);
  struct Row {
    GDateTime a, b;
    int expected;
  };
  // A part counts when both values have it. Noon against 14:30:15 on 10 December compares 43200
  // with 52215, as noon has no date. A result of 0 therefore does not mean equal: two times on one
  // day can differ and still both give 0 against the bare date, so a mix of full and partial
  // values has no consistent sort order.
  const Row rows[] = {
      {date_only, December10(0, 0), 0},
      {December10(0, 0), next_day, -1},
      {next_day, December10(999999, 6), 1},
      {December10(10, 6), December10(20, 6), -1},
      {December10(20, 6), December10(-1, 0), 0},
      {noon, December10(0, 0), -1},
      {GDateTime(), December10(0, 0), 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(GDateTime::Compare(r.a, r.b), r.expected) << r.a.Format() << " / " << r.b.Format();
    // Swapping the arguments must flip the sign and nothing else.
    EXPECT_EQ(GDateTime::Compare(r.b, r.a), -r.expected);
  }
}

TEST(GDateTimeConvert, LocalTimeUsesTheOffsetOfTheInstantItself) {
  ScopedTimeZone zone("Europe/Berlin");
  // Whatever today's daylight-saving state: winter is +1, summer +2.
  EXPECT_EQ(FromTime(kJan15Noon, false).Format(), "2026-01-15 13:00:00");
  EXPECT_EQ(FromTime(kJul15Noon, false).Format(), "2026-07-15 14:00:00");
  EXPECT_EQ(FromTime(kJan15Noon, true).Format(), "2026-01-15 12:00:00");
  EXPECT_EQ(FromTime(kJul15Noon, true).Format(), "2026-07-15 12:00:00");

  // ToTime(true) takes the fields as local time and removes the offset of that date. ToTime(false)
  // takes them as they stand, so 14:00 in Berlin in July comes out 7200 seconds later than the
  // instant it was made from.
  EXPECT_EQ(FromTime(kJan15Noon, false).ToTime(true), kJan15Noon);
  EXPECT_EQ(FromTime(kJul15Noon, false).ToTime(true), kJul15Noon);
  EXPECT_EQ(FromTime(kJul15Noon, true).ToTime(false), kJul15Noon);
  EXPECT_EQ(FromTime(kJul15Noon, false).ToTime(false), kJul15Noon + 7200);
}

TEST(GDateTimeConvert, ToTimeWithoutTimeOrDate) {
  EXPECT_EQ(GDateTime(GDateTime::kUnixEpochDay + 1).ToTime(), 86400);
  GDateTime time_only;
  time_only.SetSeconds(60);
  // Without a date the day number counts as 0, so the result lies far before 1970 and is no error
  // value. The int64_t matters: 2440588 * 86400 is about 2.1e11, too large for 32 bits.
  EXPECT_EQ(time_only.ToTime(), -int64_t{GDateTime::kUnixEpochDay} * 86400 + 60);
}

TEST(GDateTimeConvert, SetTimeLimits) {
  ScopedTimeZone zone("UTC");
  struct Row {
    int64_t time;
    const char* text;
  };
  // Time 0 stands for no value, so the first second of 1970 cannot be set this way, though its
  // neighbours can. The other pairs sit on both sides of the first and last second of the
  // calendar, and INT64_MAX must be refused without wrapping into it.
  const Row rows[] = {
      {0, ""},
      {1, "1970-01-01 00:00:01"},
      {-1, "1969-12-31 23:59:59"},
      {-6847804800, "1753-01-01 00:00:00"},
      {-6847804801, ""},
      {4102444799, "2099-12-31 23:59:59"},
      {4102444800, ""},
      {INT64_MAX, ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(FromTime(r.time, true).Format(), r.text) << r.time;
    EXPECT_EQ(FromTime(r.time, false).Format(), r.text) << r.time;
  }
  GDateTime dt = FromTime(1, true);
  // Unix times are whole seconds, so the fraction is missing (-1) rather than 0.
  EXPECT_EQ(dt.GetMicroseconds(), -1);
  EXPECT_EQ(dt.GetPrecision(), 0);
}

TEST(GDateTimeConvert, SetFileTime) {
  ScopedTimeZone zone("Europe/Berlin");
  // File times count units of 100 nanoseconds from 1601; this is 1970-01-01 in that count. One
  // second is 10000000 units, so the 9999999 added below is a fraction one unit short of the next
  // second, and it is dropped.
  const uint64_t epoch = 116444736000000000ULL;
  GDateTime dt;
  dt.SetFileTime(epoch + static_cast<uint64_t>(kJul15Noon) * 10000000 + 9999999, false);
  EXPECT_EQ(dt.Format(), "2026-07-15 14:00:00");
  dt.SetFileTime(epoch + static_cast<uint64_t>(kJan15Noon) * 10000000, true);
  EXPECT_EQ(dt.Format(), "2026-01-15 12:00:00");
  // The second is rounded down, not toward zero, which would give 00:00:00 of 1970.
  dt.SetFileTime(epoch - 5000000, true);  // half a second before 1970
  EXPECT_EQ(dt.Format(), "1969-12-31 23:59:59");
  dt.SetFileTime(0, true);  // 1601: before the first date
  EXPECT_EQ(dt.Format(), "");
}

TEST(GDateTimeConvert, SetTimestamp) {
  struct Row {
    GTimestampRecord record;
    int precision;
    const char* text;
  };
  // The last field is in nanoseconds and is cut to microseconds: 123456789 gives 123456. Date and
  // time are judged apart, so 30 February still leaves the time, and hour 24 or minute 60 still
  // leaves the date.
  const Row rows[] = {
      {{2026, 12, 10, 14, 30, 15, 250000000}, 3, "2026-12-10 14:30:15.250"},
      {{2026, 12, 10, 14, 30, 15, 123456789}, 9, "2026-12-10 14:30:15.123456"},
      {{2026, 12, 10, 0, 0, 0, 0}, -2, "2026-12-10 00:00:00"},
      {{2026, 2, 30, 14, 30, 15, 0}, 0, "14:30:15"},
      {{1, 1, 1, 0, 0, 0, 0}, 0, "00:00:00"},
      {{2026, 12, 10, 24, 0, 0, 0}, 0, "2026-12-10"},
      {{2026, 12, 10, 23, 60, 0, 0}, 0, "2026-12-10"},
  };
  for (const Row& r : rows) {
    GDateTime dt;
    dt.SetTimestamp(r.record, r.precision);
    EXPECT_EQ(dt.Format(), r.text) << r.text;
  }
}

TEST(GDateTimeConvert, SetNowReadsTheInstalledClock) {
  ScopedTimeZone zone("Europe/Berlin");
  struct Row {
    int64_t micros;
    bool utc;
    const char* text;
  };
  // The clock's microseconds are cut to milliseconds, 123987 to .123. Before 1970 the cut goes
  // down as well: -1500 us is -1.5 ms, which becomes -2 ms and so 23:59:59.998.
  const Row rows[] = {
      {kJan15Noon * 1000000 + 123987, false, "2026-01-15 13:00:00.123"},
      {kJul15Noon * 1000000 + 999999, false, "2026-07-15 14:00:00.999"},
      {kJul15Noon * 1000000 + 5000, true, "2026-07-15 12:00:00.005"},
      {-1500, true, "1969-12-31 23:59:59.998"},
  };
  for (const Row& r : rows) {
    FakeClock clock(r.micros);
    // Declared after the clock, so it is destroyed first and does not outlast the clock it refers
    // to.
    ScopedClock use(clock);
    GDateTime dt;
    dt.SetNow(r.utc);
    EXPECT_EQ(dt.Format(), r.text);
    EXPECT_EQ(dt.GetPrecision(), 3);
  }
}

TEST(GDateTimeSetters, PartSettersRejectOutOfRangeValues) {
  GDateTime dt = December10(5, 6);
  // 86400 would be midnight of the next day. The setter does not carry it into the date, and it
  // does not keep the old time either: the time becomes missing.
  dt.SetSeconds(86400);
  EXPECT_FALSE(dt.HasTime());
  dt.SetSeconds(-2);
  // Any refused number is stored as the same -1, not as the value passed in.
  EXPECT_EQ(dt.GetSeconds(), -1);
  dt.SetSeconds(86399);
  EXPECT_EQ(dt.GetSeconds(), 86399);
  dt.SetMicroseconds(1000000);
  EXPECT_EQ(dt.GetMicroseconds(), -1);
  EXPECT_EQ(dt.GetDay(), 10);  // the date is kept
}

}  // namespace
