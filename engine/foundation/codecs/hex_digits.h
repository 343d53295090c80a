// Hexadecimal digits: read (either case) in escapes and identifiers, and
// written (lower case) for digests.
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

// `count` bytes as two lower-case digits each ("%02x"), into `out`
// (2 * count characters, no NUL added).
inline void WriteLowerHex(const unsigned char* bytes, int count, char* out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < count; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
}
