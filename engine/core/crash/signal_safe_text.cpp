/*
 * Appends text and numbers to a fixed buffer. The number and time methods all end in Add, the one
 * place that writes to the buffer and enforces its capacity, and each returns the object so that
 * calls chain. Dates are worked out by integer arithmetic, since the library's calendar functions
 * may take locks.
 */
#include "engine/core/crash/signal_safe_text.h"

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  // Counts from 0000-03-01, which puts the leap day at the end of a year. For 1970-01-01 days
  // becomes 719468: era 4, day_of_era 135080, year_of_era 369, day_of_year 306 and month_index 10,
  // hence day 1, month 1, year 1970.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned month_index = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * month_index + 2) / 5 + 1;
  month = month_index < 10 ? month_index + 3 : month_index - 9;
  year = static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

// Rounds down where C++ rounds toward zero: -1 by 86400 gives -1, not 0, so a time before 1970
// falls on the day before with a positive second_of_day.
int64_t FloorDivide(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  if (value % divisor != 0 && (value < 0) != (divisor < 0)) --quotient;
  return quotient;
}

}  // namespace

// Stops at 1023 characters to leave room for the NUL. The text is read at once, so it must not be
// null.
SignalSafeText& SignalSafeText::Add(const char* text) {
  while (*text && length_ + 1 < kCapacity) buffer_[length_++] = *text++;
  buffer_[length_] = '\0';
  return *this;
}

SignalSafeText& SignalSafeText::AddHex(uint64_t value, int min_digits) { return AddDigits(value, 16, min_digits); }

SignalSafeText& SignalSafeText::AddDecimal(uint64_t value, int min_digits) {
  return AddDigits(value, 10, min_digits);
}

SignalSafeText& SignalSafeText::AddDigits(uint64_t value, unsigned base, int min_digits) {
  // The largest uint64_t takes 20 decimal digits, or 16 hexadecimal ones.
  char digits[24];
  int count = 0;
  // The body runs at least once, so 0 yields one digit. Digits come out lowest first and are
  // reversed below.
  do {
    digits[count++] = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value != 0 && count < static_cast<int>(sizeof digits));
  char text[sizeof digits + 1];
  int length = 0;
  // For value 7 and min_digits 3, count is 1 and two zeros are added, giving 007. Padding stops at
  // 24 characters in all.
  for (int pad = count; pad < min_digits && length < static_cast<int>(sizeof digits) - count; ++pad) {
    text[length++] = '0';
  }
  while (count > 0) text[length++] = digits[--count];
  text[length] = '\0';
  return Add(text);
}

SignalSafeText& SignalSafeText::AddTimeStamp(int64_t micros, int64_t utc_offset_seconds) {
  const int64_t local_micros = micros + utc_offset_seconds * 1000000;
  const int64_t seconds = FloorDivide(local_micros, 1000000);
  // Never negative, because seconds was rounded down: local_micros of -1 gives seconds -1 and
  // millis 999.
  const int64_t millis = (local_micros - seconds * 1000000) / 1000;
  const int64_t days = FloorDivide(seconds, 86400);
  const int64_t second_of_day = seconds - days * 86400;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  // A negative year is shown as 0000; the cast to unsigned would otherwise make it a huge number.
  AddDecimal(static_cast<uint64_t>(year < 0 ? 0 : year), 4).Add("-");
  AddDecimal(month, 2).Add("-").AddDecimal(day, 2).Add(" ");
  AddDecimal(static_cast<uint64_t>(second_of_day / 3600), 2).Add(":");
  AddDecimal(static_cast<uint64_t>(second_of_day / 60 % 60), 2).Add(":");
  AddDecimal(static_cast<uint64_t>(second_of_day % 60), 2).Add(".");
  return AddDecimal(static_cast<uint64_t>(millis), 3);
}
