/*
 * Checks conversions between epoch seconds and calendar fields, in both directions, with the time
 * zone set for each test. Berlin is one hour ahead of UTC in winter and two in summer, so noon UTC
 * reads 13 and 14 there.
 */
#include "platform/time/local_time.h"

#include <gtest/gtest.h>

#include "tests/fakes/scoped_time_zone.h"

namespace {

constexpr int64_t kJan15Noon = 1768478400;  // 2026-01-15 12:00:00 UTC
constexpr int64_t kJul15Noon = 1784116800;  // 2026-07-15 12:00:00 UTC

TEST(LocalTime, EachInstantUsesItsOwnOffset) {
  ScopedTimeZone zone("Europe/Berlin");
  tm winter, summer, utc;
  ASSERT_TRUE(platform::LocalTime(kJan15Noon, &winter));
  ASSERT_TRUE(platform::LocalTime(kJul15Noon, &summer));
  ASSERT_TRUE(platform::UtcTime(kJul15Noon, &utc));
  EXPECT_EQ(winter.tm_hour, 13);
  EXPECT_EQ(summer.tm_hour, 14);
  EXPECT_EQ(utc.tm_hour, 12);
}

TEST(LocalTime, LocalToTimeRoundTripsAndHandlesTheChangeovers) {
  ScopedTimeZone zone("Europe/Berlin");
  struct Row {
    int month, day, hour, minute;
    int64_t expected;
  };
  const Row rows[] = {
      {1, 15, 13, 0, kJan15Noon},
      {7, 15, 14, 0, kJul15Noon},
      // 02:30 on 29 March does not exist: read with the winter offset.
      {3, 29, 2, 30, 1774747800},
      // 02:30 on 25 October happens twice: the later one, in winter time.
      {10, 25, 2, 30, 1792891800},
  };
  for (const Row& r : rows) {
    int64_t t = 0;
    ASSERT_TRUE(platform::LocalToTime(2026, r.month, r.day, r.hour, r.minute, 0, &t));
    EXPECT_EQ(t, r.expected) << r.month << "-" << r.day;
  }
}

TEST(LocalTime, TheSecondBeforeTheEpochIsNotAnError) {
  ScopedTimeZone zone("UTC");
  int64_t t = 0;
  ASSERT_TRUE(platform::LocalToTime(1969, 12, 31, 23, 59, 59, &t));
  // The C library's mktime() also returns -1 on failure, so this valid result can only be told
  // from an error by the separate bool.
  EXPECT_EQ(t, -1);
}

}  // namespace
