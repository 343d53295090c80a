#include "engine/core/request_input/url_value_cut.h"

namespace {

// True when the escape starting at bytes[0] needs more than `available` bytes.
bool IncompleteEscape(const char* bytes, int available) {
  if (available < 3) return true;
  return (bytes[1] == 'u' || bytes[1] == 'U') && available < kLongestUrlEscape;
}

}  // namespace

int UrlValueCutLength(const char* bytes, int length) {
  const int first = length > kLongestUrlEscape - 1 ? length - (kLongestUrlEscape - 1) : 0;
  for (int i = length - 1; i >= first; --i) {
    if (bytes[i] != '%') continue;
    if (IncompleteEscape(bytes + i, length - i)) return i;
    return length;
  }
  return length;
}
