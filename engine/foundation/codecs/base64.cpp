#include "engine/foundation/codecs/base64.h"

#include <cstdint>

#include "engine/foundation/codecs/base64_groups.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, or -1.
int SextetOf(unsigned char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return -1;
}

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
  return groups * 4 + (lines ? groups / kBase64GroupsPerLine : 0);
}

Base64GroupEncoder Base64GroupEncoderOfThisCpu() {
  __builtin_cpu_init();  // in case a static constructor is the first to ask
  return __builtin_cpu_supports("ssse3") ? &EncodeBase64GroupsSsse3 : &EncodeBase64GroupsScalar;
}

void Base64EncodeWith(Base64GroupEncoder encode_groups, const void* bytes, int length, bool lines, char* out) {
  if (length <= 0) return;
  const auto* in = static_cast<const unsigned char*>(bytes);
  const int full_groups = length / 3;
  encode_groups(in, full_groups, lines, out);
  in += full_groups * 3;
  out += full_groups * 4 + (lines ? full_groups / kBase64GroupsPerLine : 0);
  const int left = length - full_groups * 3;
  if (left == 0) return;
  const uint32_t triple = uint32_t(in[0]) << 16 | (left > 1 ? uint32_t(in[1]) << 8 : 0);
  out[0] = kAlphabet[(triple >> 18) & 63];
  out[1] = kAlphabet[(triple >> 12) & 63];
  out[2] = left > 1 ? kAlphabet[(triple >> 6) & 63] : '=';
  out[3] = '=';
  if (lines && (full_groups + 1) % kBase64GroupsPerLine == 0) out[4] = '\n';
}

void Base64EncodeTo(const void* bytes, int length, bool lines, char* out) {
  static const Base64GroupEncoder encode_groups = Base64GroupEncoderOfThisCpu();
  Base64EncodeWith(encode_groups, bytes, length, lines, out);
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
