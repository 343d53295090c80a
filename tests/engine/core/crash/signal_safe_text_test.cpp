/*
 * Checks the time stamps, the padding of numbers and the cut at the capacity of SignalSafeText,
 * with the C library's calendar as the measure for the time stamps.
 */
#include "engine/core/crash/signal_safe_text.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

// What the C library says, for comparison.
std::string Strftime(int64_t seconds, int millis) {
  const time_t t = static_cast<time_t>(seconds);
  tm broken = {};
  gmtime_r(&t, &broken);
  char text[64];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &broken);
  char with_millis[80];
  snprintf(with_millis, sizeof with_millis, "%s.%03d", text, millis);
  return with_millis;
}

TEST(SignalSafeTextTest, TimeStampsMatchTheCalendarAcrossZonesAndLeapDays) {
  const struct {
    int64_t seconds;
    int millis;
    int64_t offset;
  } cases[] = {
      {0, 0, 0},                   // the epoch
      {951782400, 5, 0},           // 2000-02-29
      {951782399, 999, 3600},      // the last second of 2000-02-28 UTC, an hour east
      {1798761599, 123, -18000},   // 2026-12-31 23:59:59 UTC, five hours west
      {4102444800, 1, 7200},       // 2100-01-01, no leap day in 2100
      {1787940310, 500, 19800},    // a half-hour zone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    SignalSafeText text;
    // The time goes in as microseconds, the offset as seconds. The 7 microseconds on top must be
    // cut off: 5 ms and 7 µs read .005. gmtime_r knows no offset, so the expected text has it
    // added to the seconds.
    text.AddTimeStamp(c.seconds * 1000000 + c.millis * 1000 + 7, c.offset);
    EXPECT_EQ(text.c_str(), Strftime(c.seconds + c.offset, c.millis));
  }
}

TEST(SignalSafeTextTest, NumbersArePaddedToTheirMinimumAndTextIsCutAtTheCapacity) {
  SignalSafeText text;
  // The second argument is a minimum of digits, not a width: 0x1A with 4 gives 001A, but 123456
  // with 2 stays whole.
  text.AddHex(0xC0000005, 8).Add(" ").AddHex(0x1A, 4).Add(" ").AddHex(0, 1).Add(" ");
  text.AddHex(0xFFFFFFFFFFFFFFFFull, 8).Add(" ").AddDecimal(7, 3).Add(" ").AddDecimal(123456, 2);
  EXPECT_STREQ(text.c_str(), "C0000005 001A 0 FFFFFFFFFFFFFFFF 007 123456");

  SignalSafeText full;
  const std::string long_text(SignalSafeText::kCapacity * 2, 'x');
  full.Add(long_text.c_str()).Add("more");
  EXPECT_EQ(full.size(), SignalSafeText::kCapacity - 1);
  EXPECT_EQ(std::string(full.c_str()), long_text.substr(0, SignalSafeText::kCapacity - 1));
}

}  // namespace
