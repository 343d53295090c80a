#include "engine/foundation/codecs/base64.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

// The two characters of every 12-bit value: one look-up per half group
// instead of one per character.
struct PairTable {
  char pairs[4096][2];
  constexpr PairTable() : pairs() {
    for (int value = 0; value < 4096; ++value) {
      pairs[value][0] = kAlphabet[value >> 6];
      pairs[value][1] = kAlphabet[value & 63];
    }
  }
};
constexpr PairTable kPairs;

GStr Encode(const void* bytes, int length, bool lines) {
  if (length <= 0) return GStr();
  GStr result;
  const int size = Base64EncodedLength(length, lines);
  Base64EncodeTo(bytes, length, lines, result.GetBuffer(size));
  result.ReleaseBuffer(size);
  return result;
}

}  // namespace

int Base64EncodedLength(int length, bool lines) {
  if (length <= 0) return 0;
  const int groups = (length + 2) / 3;
  return groups * 4 + (lines ? groups / kGroupsPerLine : 0);
}

void Base64EncodeTo(const void* bytes, int length, bool lines, char* out) {
  if (length <= 0) return;
  const auto* in = static_cast<const unsigned char*>(bytes);
  const int per_line = lines ? kGroupsPerLine : 0;
  const int full_groups = length / 3;
  int group = 0;
  while (group < full_groups) {
    const int line_end = per_line > 0 ? std::min(full_groups, (group / per_line + 1) * per_line) : full_groups;
    for (; group < line_end; ++group, in += 3, out += 4) {
      const uint32_t triple = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
      std::memcpy(out, kPairs.pairs[triple >> 12], 2);
      std::memcpy(out + 2, kPairs.pairs[triple & 0xFFF], 2);
    }
    if (per_line > 0 && group % per_line == 0) *out++ = '\n';
  }
  const int left = length - full_groups * 3;
  if (left == 0) return;
  const uint32_t triple = uint32_t(in[0]) << 16 | (left > 1 ? uint32_t(in[1]) << 8 : 0);
  out[0] = kAlphabet[(triple >> 18) & 63];
  out[1] = kAlphabet[(triple >> 12) & 63];
  out[2] = left > 1 ? kAlphabet[(triple >> 6) & 63] : '=';
  out[3] = '=';
  if (per_line > 0 && (full_groups + 1) % per_line == 0) out[4] = '\n';
}

GStr Base64Encode(const void* bytes, int length) { return Encode(bytes, length, true); }

GStr Base64EncodeLine(const void* bytes, int length) { return Encode(bytes, length, false); }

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
