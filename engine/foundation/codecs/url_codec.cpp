/*
 * Encodes URLs with a table built on first use, and decodes them in place. The read position runs
 * level with or ahead of the write position, as an escape shrinks to one byte. The output
 * therefore fits, and UrlDecode for C strings can end its text within the old buffer.
 */
#include "engine/foundation/codecs/url_codec.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/codecs/byte_escapes.h"
#include "engine/foundation/codecs/hex_digits.h"
#include "platform/text/codepage.h"

namespace {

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
  text[UrlDecode(text, strlen(text))] = '\0';
}

size_t UrlDecode(char* bytes, size_t length) {
  if (!bytes) return 0;
  // Done before decoding, so a "+" that comes from "%2B" is kept.
  std::replace(bytes, bytes + length, '+', ' ');
  char* out = bytes;
  size_t in = 0;
  while (in < length) {
    if (bytes[in] != '%') {
      *out++ = bytes[in++];
      continue;
    }
    const bool unit = in + 1 < length && (bytes[in + 1] == 'u' || bytes[in + 1] == 'U');
    const size_t escape_length = unit ? 6 : 3;
    // Ends the loop with in at this "%"; the memmove below then closes the gap.
    if (length - in < escape_length) break;
    const long long value = unit ? HexValue(bytes + in + 2, 4) : HexValue(bytes + in + 1, 2);
    if (value < 0) {
      *out++ = bytes[in++];  // not an escape: the "%" stays as written
      continue;
    }
    *out++ = unit ? platform::UnicodeToCp1252(static_cast<char32_t>(value)) : static_cast<char>(value);
    in += escape_length;
  }
  // For "a%20b%4" decoding stops with in at 5 and 3 bytes written, so rest is 2 and the new length
  // 5.
  const size_t rest = length - in;
  if (out != bytes + in) std::memmove(out, bytes + in, rest);
  return static_cast<size_t>(out - bytes) + rest;
}

void UrlEncode(GStr& text) { UrlEscapes().Apply(text); }
