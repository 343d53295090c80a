// The strict readers: parseint, parsehex and parsenumber. The whole text
// must be one number, read as the C scans "%d", "%llX" and "%lf" read it
// (leading white space and a sign), followed by nothing but blanks; anything
// else gives undef. The process locale plays no part.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/funcs/numberformat/number_format_handlers.h"
#include "engine/values/numbers/number_text.h"

namespace numberformat {
namespace {

bool IsScanSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool OnlyBlanksFrom(std::string_view text, size_t at) {
  return text.find_first_not_of(' ', at) == std::string_view::npos;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool HasHexPrefix(std::string_view text, size_t at) {
  return text.size() > at + 1 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
}

// White space, a sign, digits of `base` (an optional "0x" before hex ones),
// the magnitude at most `limit`; where the number ends, 0 when none or too
// large.
size_t ScanInteger(std::string_view text, int base, uint64_t limit, bool& negative, uint64_t& magnitude) {
  size_t at = 0;
  while (at < text.size() && IsScanSpace(text[at])) ++at;
  negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  if (base == 16 && HasHexPrefix(text, at) && at + 2 < text.size() && HexValue(text[at + 2]) >= 0) at += 2;
  const size_t first = at;
  magnitude = 0;
  for (int digit; at < text.size() && (digit = HexValue(text[at])) >= 0 && digit < base; ++at) {
    if (magnitude > (limit - digit) / base) return 0;
    magnitude = magnitude * base + digit;
  }
  return at > first ? at : 0;
}

// Hex digits as bytes; an odd count makes the first digit a byte alone.
bool ParseHexBytes(ZenItem& result, std::string_view digits) {
  std::string bytes((digits.size() + 1) / 2, '\0');
  size_t at = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    int byte = 0;
    for (size_t take = (i == 0 && digits.size() % 2 == 1) ? 1 : 2; take > 0; --take, ++at) {
      const int digit = HexValue(digits[at]);
      if (digit < 0) {
        result.SetUndef();
        return true;
      }
      byte = byte * 16 + digit;
    }
    bytes[i] = static_cast<char>(byte);
  }
  result.SetBinary(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

}  // namespace

// A value beyond 32 bits gives undef rather than wrapping around.
bool ParseInt(ZenItem& result, const PositionalArguments& arguments) {
  const std::string_view text = arguments[0].GetString();
  bool negative;
  uint64_t magnitude;
  const size_t end = ScanInteger(text, 10, uint64_t{INT32_MAX} + 1, negative, magnitude);
  if (end == 0 || !OnlyBlanksFrom(text, end) || (!negative && magnitude > INT32_MAX)) {
    result.SetUndef();
    return true;
  }
  result.SetNumber(negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude), 0);
  return true;
}

// 64-bit two's complement: sixteen F give -1. More than 64 bits give undef.
bool ParseHex(ZenItem& result, const PositionalArguments& arguments) {
  std::string_view text = arguments[0].GetString();
  if (HasHexPrefix(text, 0)) text.remove_prefix(2);
  if (arguments.Count() > 1 && arguments[1].GetBool()) return ParseHexBytes(result, text);
  bool negative;
  uint64_t magnitude;
  const size_t end = ScanInteger(text, 16, UINT64_MAX, negative, magnitude);
  if (end == 0 || !OnlyBlanksFrom(text, end)) {
    result.SetUndef();
    return true;
  }
  const auto value = static_cast<int64_t>(negative ? uint64_t{0} - magnitude : magnitude);
  result.SetNumber(static_cast<double>(value), 0);
  return true;
}

// A comma is a decimal point, so a thousands separator leaves a text that
// is no number. The precision is the count of characters from the first
// point to the end of the number (an exponent included), at most 16.
bool ParseNumber(ZenItem& result, const PositionalArguments& arguments) {
  std::string text = arguments[0].GetString();
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  const DecimalPrefix number = ReadDecimalPrefix(text);
  const auto end = static_cast<size_t>(number.scanned);
  if (end == 0 || !OnlyBlanksFrom(text, end)) {
    result.SetUndef();
    return true;
  }
  const size_t point = text.find('.');
  const size_t decimals = point < end ? end - point - 1 : 0;
  result.SetNumber(number.value, decimals > 16 ? 16 : static_cast<int>(decimals));
  return true;
}

}  // namespace numberformat
