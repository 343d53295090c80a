// Bytes as lower-case hexadecimal text, two digits a byte, for comparing
// binary results with fixed expected values.
#pragma once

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
