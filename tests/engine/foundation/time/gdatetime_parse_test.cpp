/*
 * Checks how GDateTime reads dates and times from text: in free form, where separators and digit
 * counts decide the meaning, and by an explicit pattern, strict or lenient. A fixture fixes the
 * clock and the time zone, because a date without its year or month is completed from today's. The
 * row tables compare the default text form, in which a value with neither date nor time is an
 * empty string. Microseconds and precision have tests of their own, as the two readers treat them
 * differently.
 */
#include <gtest/gtest.h>

#include "engine/foundation/time/gdatetime.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/scoped_time_zone.h"

namespace {

// "Today" is 2027-03-05 in Berlin for every test here, so parts that a text
// leaves out are told apart from the years the texts give.
class DateParse : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the clock exists before
  // use_clock_ refers to it and outlives it. 11:00 UTC is 12:00 in Berlin on that day, far enough
  // from midnight for both zones to agree on the date.
  ScopedTimeZone zone_{"Europe/Berlin"};
  FakeClock clock_{FakeClock::UtcMicros(2027, 3, 5, 11, 0, 0)};
  ScopedClock use_clock_{clock_};
};

GDateTime Parsed(const char* text) {
  GDateTime dt;
  // A failed parse is not reported from here; it shows as an empty value.
  dt.Parse(text);
  return dt;
}

TEST_F(DateParse, FreeForm) {
  struct Row {
    const char* text;
    const char* expected;  // default text form; "" for an empty value
  };
  // Dots mean day first, slashes month first and hyphens year first. A date may lack its year, but
  // a time needs hours and minutes, so "14:" fails. In the last row the "x" drops 2026, the number
  // before it; "10.12." is left, and its year comes from the clock as 2027.
  const Row rows[] = {
      {"2026-12-10", "2026-12-10"},
      {"12/10/2026", "2026-12-10"},
      {"10.12.2026", "2026-12-10"},
      {"14:30", "14:30:00"},
      {"14:30:15", "14:30:15"},
      {"10.12.2026 14:30:15.25", "2026-12-10 14:30:15.25"},
      {"2026-12-10 14:30:15.5", "2026-12-10 14:30:15.5"},
      {"  10.12.2026   14:30  ", "2026-12-10 14:30:00"},
      {"10. 12. 2026", "2026-12-10"},
      {"10.12.", "2027-12-10"},
      {"12/10", "2027-12-10"},
      // Two-digit years: below 40 this century, from 40 the last one.
      {"10.12.26", "2026-12-10"},
      {"10.12.39", "2039-12-10"},
      {"10.12.40", "1940-12-10"},
      {"10.12.99", "1999-12-10"},
      {"10.12.0026", ""},
      {"26-12-10", "2026-12-10"},
      // Edge years and leap days.
      {"01.01.1753", "1753-01-01"},
      {"31.12.1752", ""},
      {"31.12.2099", "2099-12-31"},
      {"01.01.2100", ""},
      {"29.02.2024", "2024-02-29"},
      {"29.02.2000", "2000-02-29"},
      {"29.02.2026", ""},
      {"29.02.1900", ""},
      // Invalid dates and times empty the whole value.
      {"31.02.2026", ""},
      {"31.04.2026 10:00", ""},
      {"1.2.3.4.5", ""},
      {"24:00", ""},
      {"14:60", ""},
      {"14:30:60", ""},
      {"1:2:3:4", ""},
      {"14:", ""},
      {"2026-12", ""},
      {"14", ""},
      {"abc", ""},
      {"10.12.2026 abc", ""},
      {"-5", ""},
      {"", ""},
      {"10.12.2026 x14:30", ""},
      // A number before an unknown separator is ignored.
      {"7x14:30", "14:30:00"},
      {"10.12.2026x 14:30", "2027-12-10 14:30:00"},
  };
  for (const Row& r : rows) EXPECT_EQ(Parsed(r.text).Format(), r.expected) << r.text;
  EXPECT_EQ(Parsed(nullptr).Format(), "");
}

TEST_F(DateParse, AllDigits) {
  struct Row {
    const char* text;
    const char* expected;
  };
  // With no separators the digit count decides: 8 digits are a date, 12 add hours and minutes, 14
  // add seconds. Lengths of 6 and 10 are refused, and the first year is 1753 here too.
  const Row rows[] = {
      {"20261210", "2026-12-10"},
      {"202612101430", "2026-12-10 14:30:00"},
      {"20261210143015", "2026-12-10 14:30:15"},
      {"2026121014", ""},  // an hour without minutes
      {"20261210246000", ""},
      {"20261210236000", ""},
      {"20261310", ""},
      {"17530101", "1753-01-01"},
      {"17521231", ""},
      {"202612", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(Parsed(r.text).Format(), r.expected) << r.text;
}

TEST_F(DateParse, PrecisionAndFraction) {
  // Precision is the number of fraction digits in the text, while the fraction itself is stored in
  // microseconds: ".25" gives 250000 and 2. The 6 passed to Format overrides the stored 2.
  GDateTime dt = Parsed("10.12.2026 14:30:15.25");
  EXPECT_EQ(dt.GetMicroseconds(), 250000);
  EXPECT_EQ(dt.GetPrecision(), 2);
  EXPECT_EQ(dt.Format(nullptr, 6), "2026-12-10 14:30:15.250000");

  dt = Parsed("14:30:15.05");
  EXPECT_EQ(dt.GetMicroseconds(), 50000);
  // The free form rounds to the nearest hundred microseconds, so 123456.7 becomes 123500, and
  // precision stops at 6.
  dt = Parsed("14:30:15.1234567");
  EXPECT_EQ(dt.GetMicroseconds(), 123500);
  EXPECT_EQ(dt.GetPrecision(), 6);
  // Rounded to the nearest hundred this would be 1000000, a full second; the result stays at
  // 999999, inside the second that was read.
  dt = Parsed("14:30:15.99999999");
  EXPECT_EQ(dt.GetMicroseconds(), 999999);

  // A date alone leaves the precision at -1, which tells it from a time without a fraction.
  dt = Parsed("2026-12-10");
  EXPECT_EQ(dt.GetPrecision(), -1);
  EXPECT_FALSE(dt.HasTime());
  dt = Parsed("14:30");
  EXPECT_FALSE(dt.HasDate());
}

bool ReadPattern(const char* text, const char* pattern, bool lenient, GDateTime* out) {
  return out->ParsePattern(text, pattern, lenient);
}

TEST_F(DateParse, Pattern) {
  struct Row {
    const char* text;
    const char* pattern;
    bool lenient;
    const char* expected;  // nullptr: fails
  };
  // A run of two letters needs two characters, while a single D, M, h or m takes one or two.
  // Two-digit years turn at 50 here, not at 40 as in the free form, and four-digit years run from
  // 1901 to 2099. A time needs both hours and minutes, so "hh" or "mm:ss" alone fails, but missing
  // seconds become 0.
  const Row rows[] = {
      {"10.12.2026 14:30:15", "DD.MM.YYYY hh:mm:ss", false, "2026-12-10 14:30:15"},
      {"  10.12.2026 14:30:15  ", "DD.MM.YYYY hh:mm:ss", false, "2026-12-10 14:30:15"},
      {"[10.12.2026 14:30:15", "[DD.MM.YYYY hh:mm:ss", false, "2026-12-10 14:30:15"},
      {"2026-12-10 14:30:15.", "YYYY-MM-DD hh:mm:ss.", false, "2026-12-10 14:30:15"},
      {"1.2.2026", "D.M.YYYY", false, "2026-02-01"},
      {"01.02.2026", "D.M.YYYY", false, "2026-02-01"},
      {"1.2.2026", "DD.MM.YYYY", false, nullptr},
      {"10.12.26", "DD.MM.YY", false, "2026-12-10"},
      {"10.12.49", "DD.MM.YY", false, "2049-12-10"},
      {"10.12.50", "DD.MM.YY", false, "1950-12-10"},
      {"10.12.2026", "DD.MM.Y", false, "2026-12-10"},
      {"10.12.1901", "DD.MM.YYYY", false, "1901-12-10"},
      {"10.12.1900", "DD.MM.YYYY", false, nullptr},
      {"10.12.2100", "DD.MM.YYYY", false, nullptr},
      {"29.02.2024", "DD.MM.YYYY", false, "2024-02-29"},
      {"29.02.2026", "DD.MM.YYYY", false, nullptr},
      {"31.02.2026 10:00", "DD.MM.YYYY hh:mm", false, nullptr},
      {"14:30", "hh:mm", false, "14:30:00"},
      {"9:5", "h:m", false, "09:05:00"},
      {"14", "hh", false, nullptr},
      {"30:15", "mm:ss", false, nullptr},
      {"24:00", "hh:mm", false, nullptr},
      {"23:60", "hh:mm", false, nullptr},
      {"23:59:60", "hh:mm:ss", false, nullptr},
      {"10.12.2026x", "DD.MM.YYYY", false, nullptr},
      {"10-12-2026", "DD.MM.YYYY", false, nullptr},
      {"10.12", "DD.MM", false, nullptr},
      {"", "DD.MM.YYYY", false, nullptr},
      {"10.12.2026", "", false, nullptr},
      // Strict reads the whole pattern; lenient lets the text end early.
      {"10.12.2026", "DD.MM.YYYY hh:mm", false, nullptr},
      {"10.12.2026", "DD.MM.YYYY hh:mm", true, "2026-12-10"},
      // Lenient: date parts missing from the text are today's.
      {"10.12 14:30", "DD.MM.YYYY hh:mm", true, "2027-12-10 14:30:00"},
      {"10.12 14:30", "DD.MM.YYYY hh:mm", false, nullptr},
      {"10", "DD.MM.YYYY", true, "2027-03-10"},
      {"10.12", "DD.MM", true, "2027-12-10"},
      // Trailing blanks do not stop the text from ending early.
      {"10.12  ", "DD.MM", true, "2027-12-10"},
      {" 10 ", "DD.MM.YYYY", true, "2027-03-10"},
      {"14:30", "hh:mm:ss", true, "14:30:00"},
      {"31.02", "DD.MM.YYYY", true, nullptr},
      // Numbers read as "%2d" reads: a blank or "+" counts as a character.
      {"10. 2.2026", "DD.MM.YYYY", false, "2026-02-10"},
      {"10.+2.2026", "DD.MM.YYYY", false, "2026-02-10"},
      {"10.-2.2026", "DD.MM.YYYY", false, nullptr},
      {"9:-5", "h:m", false, nullptr},
      // A year has two digits or four, whatever the run's length.
      {"24.12.15", "D.M.Y", false, "2015-12-24"},
      {"24.12.215", "D.M.Y", false, nullptr},
      {"24.12.5", "D.M.Y", false, nullptr},
      // A fraction run of n letters takes exactly n digits.
      {"14:30:15.25", "hh:mm:ss.ff", false, "14:30:15.25"},
      {"14:30:15.250", "hh:mm:ss.ff", false, nullptr},
  };
  for (const Row& r : rows) {
    GDateTime dt = Parsed("2000-01-01 10:00");  // failure must clear it
    bool ok = ReadPattern(r.text, r.pattern, r.lenient, &dt);
    EXPECT_EQ(ok, r.expected != nullptr) << r.text << " / " << r.pattern;
    // Checked on failure too: the value set above must be gone, not merely reported as unread.
    EXPECT_EQ(dt.Format(), r.expected ? r.expected : "") << r.text << " / " << r.pattern;
  }
}

TEST_F(DateParse, PatternFraction) {
  struct Row {
    const char* text;
    int micros;
    int precision;
  };
  // A single f takes as many digits as the text has and keeps the first six. The rest is cut, so
  // .1234567 gives 123456, where the free form rounds to 123500.
  const Row rows[] = {
      {"14:30:15.25", 250000, 2},
      {"14:30:15.000001", 1, 6},
      {"14:30:15.1234567", 123456, 6},
      {"14:30:15.9", 900000, 1},
  };
  for (const Row& r : rows) {
    GDateTime dt;
    ASSERT_TRUE(dt.ParsePattern(r.text, "hh:mm:ss.f", false)) << r.text;
    EXPECT_EQ(dt.GetMicroseconds(), r.micros) << r.text;
    EXPECT_EQ(dt.GetPrecision(), r.precision) << r.text;
  }
  GDateTime dt;
  // The pattern names a fraction, so at least one digit must follow the dot.
  EXPECT_FALSE(dt.ParsePattern("14:30:15.", "hh:mm:ss.f", false));
  ASSERT_TRUE(dt.ParsePattern("10.12.2026", "DD.MM.YYYY", false));
  // A date read by pattern has precision 0, while Parse leaves -1 for the same text.
  EXPECT_EQ(dt.GetPrecision(), 0);
}

}  // namespace
