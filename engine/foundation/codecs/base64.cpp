#include "engine/foundation/codecs/base64.h"

#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kGroupsPerLine = 18;

// The 6-bit value of an alphabet character, or -1.
int SextetOf(unsigned char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return -1;
}

// The Base64 text of `length` bytes, with a line feed after every
// `groups_per_line` groups of four characters (none when 0).
GStr Encode(const void* bytes, int length, int groups_per_line) {
  if (length <= 0) return GStr();
  const auto* in = static_cast<const unsigned char*>(bytes);
  const int groups = (length + 2) / 3;
  const int line_feeds = groups_per_line > 0 ? groups / groups_per_line : 0;
  GStr result;
  char* out = result.GetBuffer(groups * 4 + line_feeds);
  int written = 0;
  for (int group = 0, pos = 0; group < groups; ++group, pos += 3) {
    const int left = length - pos;
    uint32_t triple = uint32_t(in[pos]) << 16;
    if (left > 1) triple |= uint32_t(in[pos + 1]) << 8;
    if (left > 2) triple |= in[pos + 2];
    out[written++] = kAlphabet[(triple >> 18) & 63];
    out[written++] = kAlphabet[(triple >> 12) & 63];
    out[written++] = left > 1 ? kAlphabet[(triple >> 6) & 63] : '=';
    out[written++] = left > 2 ? kAlphabet[triple & 63] : '=';
    if (groups_per_line > 0 && (group + 1) % groups_per_line == 0) out[written++] = '\n';
  }
  result.ReleaseBuffer(written);
  return result;
}

}  // namespace

GStr Base64Encode(const void* bytes, int length) { return Encode(bytes, length, kGroupsPerLine); }

GStr Base64EncodeLine(const void* bytes, int length) { return Encode(bytes, length, 0); }

bool Base64Decode(const char* text, void* out, int& count) {
  auto* dest = static_cast<unsigned char*>(out);
  const int capacity = count;
  int written = 0;
  uint32_t bits = 0;
  int pending = 0;
  auto put = [&](uint32_t byte) {
    if (written >= capacity) return false;
    dest[written++] = static_cast<unsigned char>(byte);
    return true;
  };
  const char* p = text != nullptr ? text : "";
  for (; *p != '\0' && *p != '='; ++p) {
    const int sextet = SextetOf(static_cast<unsigned char>(*p));
    if (sextet < 0) continue;
    bits = (bits << 6) | uint32_t(sextet);
    if (++pending == 4) {
      if (!put(bits >> 16) || !put((bits >> 8) & 0xFF) || !put(bits & 0xFF)) return false;
      bits = 0;
      pending = 0;
    }
  }
  if (pending > 0) {
    if (*p != '=' || pending == 1) return false;
    if (pending == 2) {
      if (!put((bits >> 4) & 0xFF)) return false;
    } else {
      if (!put((bits >> 10) & 0xFF) || !put((bits >> 2) & 0xFF)) return false;
    }
  }
  count = written;
  return true;
}
