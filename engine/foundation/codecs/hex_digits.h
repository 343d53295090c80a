// Reading hexadecimal digits (either case) in escapes and identifiers.
#pragma once

// The value of one hexadecimal digit, or -1.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the `count` (at most 8) digits at `digits`, or -1 when one of
// them is not a hexadecimal digit (a NUL included).
inline long long HexValue(const char* digits, int count) {
  long long value = 0;
  for (int i = 0; i < count; ++i) {
    const int digit = HexDigitValue(digits[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}
