#include "engine/values/numbers/number_text.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Significant digits kept for the conversion; further integer digits only
// raise the exponent and further fraction digits cannot change a double.
constexpr size_t kKeptDigits = 400;

// Powers of ten up to 10^22 are exact doubles.
constexpr double kExactPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr size_t kExactDigits = 15;  // any 15 digits are below 2^53: an exact double

// Digits times a power of ten when both are exact doubles: then one rounded
// multiplication or division gives the correctly rounded value, as the full
// conversion does. False when the full conversion is needed.
bool ExactDecimal(const char* digits, size_t count, long power, double& value) {
  if (count > kExactDigits || power > 22 || power < -22) return false;
  int64_t mantissa = 0;
  for (size_t i = 0; i < count; ++i) mantissa = mantissa * 10 + (digits[i] - '0');
  value = power >= 0 ? static_cast<double>(mantissa) * kExactPowersOfTen[power]
                     : static_cast<double>(mantissa) / kExactPowersOfTen[-power];
  return true;
}

}  // namespace

DecimalPrefix ReadDecimalPrefix(std::string_view text) noexcept {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // The number as significant digits times a power of ten.
  char digits[kKeptDigits + 32];
  size_t kept = 0;
  long scale = 0;
  int digit_count = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if ((c == '.' || c == ',') && !point) {
      point = true;
      continue;
    }
    if (!IsDigit(c)) break;
    ++digit_count;
    if (kept == 0 && c == '0') {
      if (point) --scale;  // a leading zero after the point
    } else if (kept < kKeptDigits) {
      digits[kept++] = c;
      if (point) --scale;
    } else if (!point) {
      ++scale;
    }
  }
  if (digit_count == 0) return {};

  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool exponent_negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent_negative = text[j++] == '-';
    if (j < text.size() && IsDigit(text[j])) {
      for (; j < text.size() && IsDigit(text[j]); ++j) {
        if (exponent < 1000000) exponent = exponent * 10 + (text[j] - '0');
      }
      if (exponent_negative) exponent = -exponent;
      i = j;
    }
  }

  double value = 0;
  if (kept > 0) {
    const long power = scale + exponent;
    if (ExactDecimal(digits, kept, power, value)) return {negative ? -value : value, static_cast<int>(i)};
    digits[kept] = 'e';
    const char* end = std::to_chars(digits + kept + 1, digits + kept + 24, power).ptr;
    if (std::from_chars(digits, end, value).ec == std::errc::result_out_of_range) {
      // Out of range either way: the decade of the first digit says which.
      value = static_cast<long>(kept) + power > 0 ? DBL_MAX : 0.0;
    }
  }
  return {negative ? -value : value, static_cast<int>(i)};
}

double ReadDecimal(std::string_view text) noexcept { return ReadDecimalPrefix(text).value; }

namespace {

// Fewer units of the last decimal than this: `printed`, the units times the
// reciprocal of the power, lies within a few ulps of units / 10^precision,
// far closer than half a unit, so its fixed form is the units' digits with
// the point put in.
constexpr double kExactUnits = 1125899906842624.0;  // 2^50

int PlaceDecimalPoint(bool negative, uint64_t units, int precision, char* buffer) {
  char digits[24];
  const int count = static_cast<int>(std::to_chars(digits, digits + sizeof digits, units).ptr - digits);
  char* out = buffer;
  if (negative) *out++ = '-';
  const int whole = count - precision;
  if (whole > 0) {
    std::memcpy(out, digits, static_cast<size_t>(whole));
    out += whole;
  } else {
    *out++ = '0';
  }
  *out++ = '.';
  for (int zero = whole; zero < 0; ++zero) *out++ = '0';
  const int fraction_start = whole > 0 ? whole : 0;
  std::memcpy(out, digits + fraction_start, static_cast<size_t>(count - fraction_start));
  out += count - fraction_start;
  *out = '\0';
  return static_cast<int>(out - buffer);
}

}  // namespace

int FormatRounded(double value, int precision, char* buffer) noexcept {
  if (precision < 0) precision = 0;
  if (precision > 16) precision = 16;
  // Powers of ten up to 10^16 are exact doubles (what pow gives for them).
  static constexpr double kPowersOfTen[17] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                              1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
  const double power = kPowersOfTen[precision];
  double printed = value;
  double units = -1;
  const double scaled = std::fabs(value) * power;
  if (std::isfinite(scaled)) {
    // From 2^52 on every double is whole, and adding 0.5 would round an odd
    // one to the even neighbour.
    units = scaled < 4503599627370496.0 ? std::floor(scaled + 0.5) : scaled;
    const double rounded = value < 0 ? -units : units;
    printed = rounded * (1.0 / power);  // times the reciprocal, as the rounding always did
  }
  // -0 keeps its sign through the double's form.
  const bool negative_zero = printed == 0 && std::signbit(printed);
  if (precision > 0 && units >= 0 && units < kExactUnits && !negative_zero) {
    return PlaceDecimalPoint(value < 0 && units > 0, static_cast<uint64_t>(units), precision, buffer);
  }
  // A whole number below 2^53 has exactly the digits of its integer; the
  // integer's are far quicker.
  constexpr double kExactWhole = 9007199254740992.0;
  const bool whole = precision == 0 && std::fabs(printed) < kExactWhole && !negative_zero;
  const std::to_chars_result result =
      whole ? std::to_chars(buffer, buffer + kNumberTextSize - 1, static_cast<int64_t>(printed))
            : std::to_chars(buffer, buffer + kNumberTextSize - 1, printed, std::chars_format::fixed, precision);
  *result.ptr = '\0';
  return static_cast<int>(result.ptr - buffer);
}

int32_t ToInt32(double value) noexcept {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}
