/*
 * Converts whole groups without any vector instructions, so it runs on every CPU; the SSSE3
 * versions also pass it the groups they leave over.
 */
#include "engine/foundation/codecs/base64_groups.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12-bit value: one look-up per half group
// instead of one per character.
struct PairTable {
  // Filled at compile time; entry 0x4D6 (19 * 64 + 22) holds "TW".
  char pairs[4096][2];
  constexpr PairTable() : pairs() {
    for (int value = 0; value < 4096; ++value) {
      pairs[value][0] = kAlphabet[value >> 6];
      pairs[value][1] = kAlphabet[value & 63];
    }
  }
};
constexpr PairTable kPairs;

}  // namespace

void EncodeBase64GroupsScalar(const unsigned char* in, int groups, bool lines, char* out) {
  // Without line feeds the whole input counts as one line, so the inner loop runs through without
  // a check for them.
  const int per_line = lines ? kBase64GroupsPerLine : groups;
  for (int group = 0; group < groups;) {
    const int line_end = group + per_line < groups ? group + per_line : groups;
    for (; group < line_end; ++group, in += 3, out += 4) {
      const uint32_t triple = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
      // The bytes of "Man" form 0x4D616E, whose halves 0x4D6 and 0x16E look up "TW" and "Fu".
      std::memcpy(out, kPairs.pairs[triple >> 12], 2);
      std::memcpy(out + 2, kPairs.pairs[triple & 0xFFF], 2);
    }
    // A last line of fewer than 18 groups gets no line feed.
    if (lines && group % kBase64GroupsPerLine == 0) *out++ = '\n';
  }
}

int DecodeBase64GroupsScalar(const unsigned char* in, int length, unsigned char* out, int room) {
  const uint8_t* sextets = kBase64Sextets.values;
  int used = 0;
  for (; length - used >= 4 && room >= 3; used += 4, in += 4, out += 3, room -= 3) {
    const uint32_t a = sextets[in[0]], b = sextets[in[1]], c = sextets[in[2]], d = sextets[in[3]];
    // Valid sextets stay below 64, so a single test of the combined values finds a bad character
    // before anything is stored.
    if ((a | b | c | d) & kBase64NotInAlphabet) break;
    const uint32_t triple = a << 18 | b << 12 | c << 6 | d;
    out[0] = static_cast<unsigned char>(triple >> 16);
    out[1] = static_cast<unsigned char>(triple >> 8);
    out[2] = static_cast<unsigned char>(triple);
  }
  return used;
}
