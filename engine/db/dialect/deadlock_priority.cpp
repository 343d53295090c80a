/*
 * Checks a priority by comparing an upper-case copy with the three keywords, then by testing the
 * unchanged text as a small signed number.
 */
#include "engine/db/dialect/deadlock_priority.h"

#include <cstdlib>

namespace {

bool IsWholeNumberFromMinus10To10(const char* text) {
  const char* digits = (*text == '-' || *text == '+') ? text + 1 : text;
  if (*digits == '\0') return false;
  for (const char* p = digits; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  // Bounding the digits first keeps strtol from overflowing; "-10" goes on to the range test,
  // "010" is refused.
  if (digits[0] != '\0' && digits[1] != '\0' && digits[2] != '\0') return false;  // more than two digits
  const long value = std::strtol(text, nullptr, 10);
  return value >= -10 && value <= 10;
}

}  // namespace

bool IsValidDeadlockPriority(const GStr& priority) {
  GStr upper = priority;
  upper.MakeUpper();
  return upper == "LOW" || upper == "NORMAL" || upper == "HIGH" || IsWholeNumberFromMinus10To10(priority.c_str());
}
