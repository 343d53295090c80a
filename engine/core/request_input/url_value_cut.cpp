#include "engine/core/request_input/url_value_cut.h"

#include <cstring>

#include "engine/foundation/codecs/url_codec.h"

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

std::string UrlDecodedUpToNul(const char* bytes, int length, bool& at_nul) {
  // Decoding never joins bytes across a NUL byte, so the bytes before it decode alone.
  const void* raw_nul = memchr(bytes, '\0', static_cast<size_t>(length));
  std::string text(bytes, raw_nul != nullptr ? static_cast<const char*>(raw_nul) : bytes + length);
  text.resize(UrlDecode(text.data(), text.size()));
  const size_t decoded_nul = text.find('\0');
  at_nul = raw_nul != nullptr || decoded_nul != std::string::npos;
  if (decoded_nul != std::string::npos) text.resize(decoded_nul);
  return text;
}
