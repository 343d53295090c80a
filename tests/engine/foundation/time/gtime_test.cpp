/*
 * Converts seconds since 1970 to text in local time and checks the result, with an empty string
 * for values, formats or lengths that cannot be used. Tests that compare digits put a
 * ScopedTimeZone in place first, so the machine's own zone does not matter. The current time is
 * read through an installed clock, which fixes it too.
 */
#include "engine/foundation/time/gtime.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/fake_clock.h"
#include "tests/fakes/scoped_time_zone.h"

namespace {

constexpr int64_t kJan15Noon = 1768478400;  // 2026-01-15 12:00:00 UTC
constexpr int64_t kJul15Noon = 1784116800;  // 2026-07-15 12:00:00 UTC

TEST(GTime, FormatsInTheLocalTimeOfTheInstant) {
  ScopedTimeZone zone("Europe/Berlin");
  // Berlin is one hour ahead of UTC in January and two in July, so noon becomes 13:00 and 14:00.
  EXPECT_EQ(GTime(kJan15Noon).Format("%Y-%m-%d %H:%M:%S"), "2026-01-15 13:00:00");
  EXPECT_EQ(GTime(kJul15Noon).Format("%Y-%m-%d %H:%M:%S"), "2026-07-15 14:00:00");
  EXPECT_EQ(GTime(kJul15Noon).Format("error_%Y-%m.log"), "error_2026-07.log");
}

TEST(GTime, ValuesNotAboveZeroFormatAsEmpty) {
  GTime zero(0);
  EXPECT_EQ(zero.GetTime(), GTime::kInvalid);
  EXPECT_EQ(zero.Format("%Y"), "");
  EXPECT_EQ(GTime(-5).Format("%Y"), "");
  EXPECT_EQ(GTime(kJan15Noon).Format(nullptr), "");
}

TEST(GTime, NowComesFromTheInstalledClock) {
  ScopedTimeZone zone("UTC");
  // The clock counts microseconds; the 999999 left over must be cut off, not rounded up to the
  // next second.
  FakeClock clock(kJul15Noon * 1000000 + 999999);
  ScopedClock use(clock);
  GTime now;
  EXPECT_EQ(now.GetTime(), kJul15Noon);
  EXPECT_EQ(now.Format("%H:%M:%S"), "12:00:00");
}

TEST(GTime, SettingTheTimeRecomputesTheLocalTime) {
  ScopedTimeZone zone("UTC");
  GTime t(kJan15Noon);
  EXPECT_EQ(t.Format("%m"), "01");
  t.SetTime(kJul15Noon);
  EXPECT_EQ(t.Format("%m"), "07");
  t.SetTime(0);
  EXPECT_EQ(t.Format("%m"), "");
}

TEST(GTime, ResultsTooLongForTheBufferAreEmpty) {
  ScopedTimeZone zone("UTC");
  // "%Y" adds four digits: size - 5 + 4 = size - 1, which leaves one byte for the terminator.
  std::string fits(GTime::kFormatBufferSize - 5, 'x');
  std::string too_long(GTime::kFormatBufferSize, 'x');
  GTime t(kJan15Noon);
  EXPECT_EQ(t.Format((fits + "%Y").c_str()).GetLength(), GTime::kFormatBufferSize - 1);
  EXPECT_EQ(t.Format((too_long + "%Y").c_str()), "");
}

}  // namespace
