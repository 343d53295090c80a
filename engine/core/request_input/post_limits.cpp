/*
 * Turns three application parameters into the numbers a request body is checked against. Each
 * function has its own answer for a missing setting and for one that reads as zero.
 */
#include "engine/core/request_input/post_limits.h"

#include <cctype>
#include <cstdlib>

uint32_t UrlencodedLimit(const ZenItem* parameter) {
  if (parameter == nullptr) return kDefaultUrlencodedLimit;
  return static_cast<uint32_t>(atoi(parameter->GetString()));
}

uint32_t PostDataLimit(const char* text) {
  if (text == nullptr) return kDefaultPostDataLimit;
  const char* p = text;
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!isdigit(static_cast<unsigned char>(*p))) return kDefaultPostDataLimit;
  uint32_t value = 0;
  for (; isdigit(static_cast<unsigned char>(*p)); ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
  // The subtraction wraps in 32 bits, so "-1" becomes 4294967295, which no 32-bit length exceeds.
  // The unit is applied after the sign: "-1k" gives 4294966272.
  if (negative) value = 0 - value;
  switch (tolower(static_cast<unsigned char>(*p))) {
    case 'k': value *= 1024u; break;
    case 'm': value *= 1048576u; break;
    case 'g': value *= 1073741824u; break;
    default: break;
  }
  return value != 0 ? value : kDefaultPostDataLimit;
}

double MinPostSpeed(const ZenItem* parameter) {
  if (parameter == nullptr || parameter->GetString()[0] == '\0') return kDefaultMinPostSpeed;
  const double speed = parameter->GetNumber();
  return speed > 0 ? speed : 0;
}
