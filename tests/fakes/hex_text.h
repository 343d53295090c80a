// Bytes as lower-case hexadecimal text, two digits a byte, for comparing
// binary results with fixed expected values; and the bytes of a literal that
// holds NULs.
#pragma once

#include <cstddef>
#include <string>

inline std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// All bytes of a string literal, NULs included (its closing NUL left out).
template <size_t N>
std::string LiteralBytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}
