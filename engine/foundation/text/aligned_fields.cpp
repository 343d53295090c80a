/*
 * Appends texts and numbers to the caller's string; decimal numbers are first written to a stack
 * buffer and then go through AppendRightAligned, which adds the blanks.
 */
#include "engine/foundation/text/aligned_fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>

void AppendLeftAligned(std::string& out, std::string_view text, int width) {
  out += text;
  if (static_cast<int>(text.size()) < width) out.append(static_cast<size_t>(width) - text.size(), ' ');
}

void AppendRightAligned(std::string& out, std::string_view text, int width) {
  if (static_cast<int>(text.size()) < width) out.append(static_cast<size_t>(width) - text.size(), ' ');
  out += text;
}

void AppendNumber(std::string& out, long number, int width) {
  // A 64-bit long takes at most 20 characters with its sign, so to_chars cannot run out of room.
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, number);
  AppendRightAligned(out, std::string_view(digits, static_cast<size_t>(written.ptr - digits)), width);
}

void AppendFixed(std::string& out, double number, int decimals, int width) {
  char digits[352];  // the longest double in fixed form, with its decimals
  if (!std::isfinite(number) || decimals < 0 || decimals > 17) {
    // printf's own forms of the rare cases ("inf", "nan").
    const int length = std::snprintf(digits, sizeof digits, "%*.*f", width, decimals, number);
    out.append(digits, static_cast<size_t>(length > 0 ? length : 0));
    return;
  }
  // The buffer suffices: a sign, 309 digits, the point and at most 17 decimals make 328
  // characters.
  const auto written = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed, decimals);
  AppendRightAligned(out, std::string_view(digits, static_cast<size_t>(written.ptr - digits)), width);
}

void AppendUpperHex(std::string& out, unsigned long number) {
  char digits[24];
  int length = 0;
  // Remainders give the lowest digit first: 26 stores 'A', then '1', and is read back as "1A". The
  // do loop makes 0 write "0".
  do {
    digits[length++] = "0123456789ABCDEF"[number % 16];
    number /= 16;
  } while (number > 0);
  while (length > 0) out += digits[--length];
}
