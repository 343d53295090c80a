#include "engine/foundation/codecs/url_codec.h"

#include <cstring>

#include "engine/foundation/codecs/byte_escapes.h"
#include "engine/foundation/codecs/hex_digits.h"
#include "platform/text/codepage.h"

namespace {

// True when the `count` characters after text[0] are all there.
bool HasFollowing(const char* text, int count) { return strnlen(text + 1, count) == static_cast<size_t>(count); }

const ByteEscapes& UrlEscapes() {
  static const ByteEscapes escapes = [] {
    ByteEscapes table;
    for (int byte = 0; byte < 256; ++byte) {
      const bool stays = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                         (byte >= '0' && byte <= '9') || byte == '_';
      if (!stays) table.Set(static_cast<unsigned char>(byte), GStr::Format("%%%02X", byte).view());
    }
    return table;
  }();
  return escapes;
}

}  // namespace

void UrlDecode(char* text) {
  if (!text) return;
  for (char* p = text; *p; ++p) {
    if (*p == '+') *p = ' ';
  }
  char* out = text;
  const char* in = text;
  while (*in) {
    if (*in != '%') {
      *out++ = *in++;
      continue;
    }
    const bool unit = in[1] == 'u' || in[1] == 'U';
    if (!HasFollowing(in, unit ? 5 : 2)) break;
    const long long value = unit ? HexValue(in + 2, 4) : HexValue(in + 1, 2);
    if (value < 0) {
      *out++ = *in++;  // not an escape: the "%" stays as written
      continue;
    }
    *out++ = unit ? platform::UnicodeToCp1252(static_cast<char32_t>(value)) : static_cast<char>(value);
    in += unit ? 6 : 3;
  }
  if (out != in) std::memmove(out, in, std::strlen(in) + 1);
}

void UrlEncode(GStr& text) { UrlEscapes().Apply(text); }
