// Numbers as the expression language reads and prints them.
//
// Reading takes decimals only: optional white space, a sign, digits with at
// most one '.', and an exponent ('e' or 'E', a sign, digits) when digits
// follow it. A ',' counts as '.' (texts typed with a decimal comma). Hex
// ("0x10"), "inf", "nan" and anything else read as no number, so infinities
// and NaN never come in from text; a magnitude beyond the double range reads
// as the largest double of its sign, one below it as zero.
//
// Printing rounds half away from zero at the precision and prints exactly
// that many decimals, as "%.*f" would print the rounded value (-0.001 at two
// decimals is "-0.00").
#pragma once

#include <cstdint>
#include <string_view>

// The longest decimal number at the start of `text`.
struct DecimalPrefix {
  double value = 0;
  int scanned = 0;  // characters taken, leading white space included; 0: no number
};
DecimalPrefix ReadDecimalPrefix(std::string_view text) noexcept;

// The number at the start of `text`, 0 when there is none.
double ReadDecimal(std::string_view text) noexcept;

// Writes `value` rounded to `precision` decimals (0 to 16) into `buffer`
// (kNumberTextSize bytes) and returns the length; the text is NUL-terminated.
// A value whose scaled magnitude is not finite (1e300 at nine decimals) is
// printed as it is, digit for digit.
constexpr int kNumberTextSize = 400;
int FormatRounded(double value, int precision, char* buffer) noexcept;

// A double truncated toward zero to 32 bits; NaN and values outside the
// 32-bit range give INT32_MIN, what the x86 conversion gives.
int32_t ToInt32(double value) noexcept;
