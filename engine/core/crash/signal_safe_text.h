// Text built in a fixed buffer with nothing but arithmetic and copies, for
// use inside a signal handler: no allocation, no locale, no lock.
//
// What does not fit is cut off; the text always ends in a NUL.
#pragma once

#include <cstddef>
#include <cstdint>

class SignalSafeText {
 public:
  static constexpr size_t kCapacity = 1024;

  SignalSafeText& Add(const char* text);
  // Upper-case hexadecimal, at least `min_digits` digits.
  SignalSafeText& AddHex(uint64_t value, int min_digits);
  // Decimal, at least `min_digits` digits (zero-padded).
  SignalSafeText& AddDecimal(uint64_t value, int min_digits);
  // "YYYY-MM-DD hh:mm:ss.fff" of `micros` (microseconds since the epoch) in
  // the zone `utc_offset_seconds` east of UTC.
  SignalSafeText& AddTimeStamp(int64_t micros, int64_t utc_offset_seconds);

  const char* c_str() const { return buffer_; }
  size_t size() const { return length_; }

 private:
  SignalSafeText& AddDigits(uint64_t value, unsigned base, int min_digits);

  char buffer_[kCapacity] = {};
  size_t length_ = 0;
};
