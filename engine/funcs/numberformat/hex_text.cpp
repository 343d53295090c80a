// hex: numbers as 64-bit two's complement, bytes two digits each; upper-case
// digits.
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/funcs/numberformat/number_format_handlers.h"

namespace numberformat {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Truncated toward zero; NaN and values beyond 64 bits give the most
// negative one, never an undefined conversion.
int64_t ToInt64(double value) {
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(value);
}

}  // namespace

// Zero-padded to at least the width (a negative width counts as 0).
bool HexOfNumber(ZenItem& result, const PositionalArguments& arguments) {
  auto bits = static_cast<uint64_t>(ToInt64(arguments[0].GetNumber()));
  const int width = arguments.Count() > 1 ? CheckedWidth(arguments[1]) : 0;
  char digits[16];
  int count = 0;
  do {
    digits[count++] = kDigits[bits & 15];
    bits >>= 4;
  } while (bits != 0);
  std::string text(width > count ? width - count : 0, '0');
  while (count > 0) text.push_back(digits[--count]);
  result.SetString(text.data(), static_cast<int>(text.size()));
  return true;
}

// A string up to its NUL, a binary whole; high nibble first.
bool HexOfBytes(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& value = arguments[0];
  const bool binary = value.GetType() == ZEN_BINARY;
  const auto* bytes = binary ? value.GetBinaryData() : reinterpret_cast<const unsigned char*>(value.GetString());
  const size_t length = binary ? value.GetBinaryLength() : std::char_traits<char>::length(value.GetString());
  std::string text(length * 2, '0');
  for (size_t i = 0; i < length; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  result.SetString(text.data(), static_cast<int>(text.size()));
  return true;
}

}  // namespace numberformat
