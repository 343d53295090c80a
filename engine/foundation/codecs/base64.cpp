/*
 * Encodes and decodes Base64 by handing whole groups to a routine picked once for the CPU, and
 * doing the irregular remainder itself. When encoding, that remainder is the last one or two bytes
 * with their padding; when decoding, it is whatever the group routine stops at, after which whole
 * groups are tried again. The output size is computed before encoding, so the text is written in
 * place without growing.
 */
#include "engine/foundation/codecs/base64.h"

#include <cstdint>
#include <cstring>

#include "engine/foundation/codecs/base64_groups.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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
  // Only full lines earn a line feed: 54 bytes make 18 groups, so 72 + 1 = 73 characters, while 51
  // bytes make 68 with none.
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
  // Missing bytes count as zero bits: the single byte 0x4D becomes 0x4D0000, sextets 19 and 16,
  // and so "TQ==".
  const uint32_t triple = uint32_t(in[0]) << 16 | (left > 1 ? uint32_t(in[1]) << 8 : 0);
  out[0] = kAlphabet[(triple >> 18) & 63];
  out[1] = kAlphabet[(triple >> 12) & 63];
  out[2] = left > 1 ? kAlphabet[(triple >> 6) & 63] : '=';
  out[3] = '=';
  // The padded group can itself complete a line: 53 bytes are 17 full groups plus this one, 72
  // characters in all.
  if (lines && (full_groups + 1) % kBase64GroupsPerLine == 0) out[4] = '\n';
}

void Base64EncodeTo(const void* bytes, int length, bool lines, char* out) {
  // The static local makes the CPU check run once, on the first call.
  static const Base64GroupEncoder encode_groups = Base64GroupEncoderOfThisCpu();
  Base64EncodeWith(encode_groups, bytes, length, lines, out);
}

GStr Base64Encode(const void* bytes, int length) { return Encode(bytes, length, true); }

GStr Base64EncodeLine(const void* bytes, int length) { return Encode(bytes, length, false); }

Base64GroupDecoder Base64GroupDecoderOfThisCpu() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") ? &DecodeBase64GroupsSsse3 : &DecodeBase64GroupsScalar;
}

// Whole groups go through `decode_groups` whenever no character is pending;
// what they stop at (a character outside the alphabet, a group split by a
// line break, the end of the room) is taken here one character at a time.
bool Base64DecodeWith(Base64GroupDecoder decode_groups, const char* text, int length, void* out, int& count) {
  auto* dest = static_cast<unsigned char*>(out);
  // The capacity is read once here, and count is written again only on success, so a failed call
  // leaves it unchanged.
  const int capacity = count;
  int written = 0;
  uint32_t bits = 0;
  int pending = 0;
  auto put = [&](uint32_t byte) {
    if (written >= capacity) return false;
    dest[written++] = static_cast<unsigned char>(byte);
    return true;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
  const unsigned char* end = p + (text != nullptr && length > 0 ? length : 0);
  for (; p < end; ++p) {
    // With characters pending, a group no longer starts at p, so the group routine must wait until
    // the current one is complete.
    if (pending == 0) {
      const int used = decode_groups(p, static_cast<int>(end - p), dest + written, capacity - written);
      p += used;
      written += used / 4 * 3;
      if (p == end) break;
    }
    if (*p == '=') break;
    const uint32_t sextet = kBase64Sextets.values[*p];
    if (sextet & kBase64NotInAlphabet) continue;
    bits = (bits << 6) | sextet;
    if (++pending == 4) {
      if (!put(bits >> 16) || !put((bits >> 8) & 0xFF) || !put(bits & 0xFF)) return false;
      bits = 0;
      pending = 0;
    }
  }
  if (pending > 0) {
    // Leftover characters are accepted only if "=" stopped the loop, and one alone carries 6 bits,
    // too few for a byte.
    if (p == end || pending == 1) return false;
    if (pending == 2) {
      // Two sextets hold 12 bits, the low 4 being filler: "TQ" gives 1232, and 1232 >> 4 is 0x4D.
      // Three hold 18 bits, with 2 of filler.
      if (!put((bits >> 4) & 0xFF)) return false;
    } else {
      if (!put((bits >> 10) & 0xFF) || !put((bits >> 2) & 0xFF)) return false;
    }
  }
  count = written;
  return true;
}

bool Base64Decode(const char* text, int length, void* out, int& count) {
  static const Base64GroupDecoder decode_groups = Base64GroupDecoderOfThisCpu();
  return Base64DecodeWith(decode_groups, text, length, out, count);
}

bool Base64Decode(const char* text, void* out, int& count) {
  return Base64Decode(text, text != nullptr ? static_cast<int>(strlen(text)) : 0, out, count);
}
