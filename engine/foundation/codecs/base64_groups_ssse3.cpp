// Encoding takes four groups (12 bytes to 16 characters) per step: the bytes
// are shuffled into one 32-bit lane per group, the four sextets of each lane
// moved into bytes of their own by two multiplications, and each sextet
// turned into its character by adding the offset of its range of the
// alphabet, looked up by a second shuffle. A line of 18 groups takes five
// steps, the last one over groups 14 to 17 (two of them again), so that no
// step reads past the line.
//
// Decoding takes 16 characters per step. Two shuffles classify each
// character by its high and its low four bits (a character is in the
// alphabet when the two classes share no bit), a third gives the offset
// from the character to its sextet, and two multiply-adds pack the four
// sextets of each lane into three bytes.
#include <immintrin.h>

#include "engine/foundation/codecs/base64_groups.h"

namespace {

// The characters of the four groups in bytes `first`..`first` + 11 of the
// 16 bytes at `in`.
template <int first>
__attribute__((target("ssse3"))) __m128i EncodeFourGroups(const unsigned char* in) {
  const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  // Lane k holds bytes 3k+1, 3k, 3k+2, 3k+1 (low to high).
  const __m128i bytes = _mm_shuffle_epi8(
      loaded, _mm_set_epi8(first + 10, first + 11, first + 9, first + 10, first + 7, first + 8, first + 6, first + 7,
                           first + 4, first + 5, first + 3, first + 4, first + 1, first + 2, first, first + 1));
  // Sextets a and c shifted down into bytes 0 and 2, b and d up into 1 and 3.
  const __m128i ac = _mm_mulhi_epu16(_mm_and_si128(bytes, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
  const __m128i bd = _mm_mullo_epi16(_mm_and_si128(bytes, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
  const __m128i sextets = _mm_or_si128(ac, bd);
  // Range index: 0..51 give 0, 52..61 give 1..10, 62 gives 11, 63 gives 12;
  // then 0..25 become 13, so 26..51 keep 0.
  __m128i range = _mm_subs_epu8(sextets, _mm_set1_epi8(51));
  const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), sextets);
  range = _mm_or_si128(range, _mm_and_si128(upper, _mm_set1_epi8(13)));
  const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                        '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  return _mm_add_epi8(_mm_shuffle_epi8(offsets, range), sextets);
}

__attribute__((target("ssse3"))) void Store(char* out, __m128i characters) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), characters);
}

// The 12 bytes of 16 alphabet characters at `in` into the low bytes of the
// result; false when any of them is not in the alphabet.
__attribute__((target("ssse3"))) bool DecodeFourGroups(const unsigned char* in, __m128i& bytes) {
  const __m128i characters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i low_bits = _mm_set1_epi8(0x0f);
  const __m128i high_nibbles = _mm_and_si128(_mm_srli_epi32(characters, 4), low_bits);
  const __m128i low_nibbles = _mm_and_si128(characters, low_bits);
  // Bit k of a high class meets bit k of the low class of every character
  // outside the alphabet in that row of 16; bit 4 marks rows without any.
  const __m128i low_classes = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                            0x1B, 0x1B, 0x1B, 0x1A);
  const __m128i high_classes = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                             0x10, 0x10, 0x10, 0x10);
  const __m128i low = _mm_shuffle_epi8(low_classes, low_nibbles);
  const __m128i high = _mm_shuffle_epi8(high_classes, high_nibbles);
  const __m128i clashes = _mm_and_si128(low, high);
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(clashes, _mm_setzero_si128())) != 0xFFFF) return false;
  // The offset by row; "/" shares its row with "+" and takes the one before.
  const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i is_slash = _mm_cmpeq_epi8(characters, _mm_set1_epi8('/'));
  const __m128i sextets =
      _mm_add_epi8(characters, _mm_shuffle_epi8(offsets, _mm_add_epi8(high_nibbles, is_slash)));
  // Lane k: (a << 6 | b) and (c << 6 | d) in 16 bits each, then all four in 24.
  const __m128i pairs = _mm_maddubs_epi16(sextets, _mm_set1_epi32(0x01400140));
  const __m128i lanes = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
  bytes = _mm_shuffle_epi8(lanes, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  return true;
}

}  // namespace

__attribute__((target("ssse3"))) int DecodeBase64GroupsSsse3(const unsigned char* in, int length, unsigned char* out,
                                                              int room) {
  // A step stores 16 bytes for the 12 it makes, so it runs while 16 fit.
  int used = 0;
  __m128i bytes;
  for (; length - used >= 16 && room >= 16 && DecodeFourGroups(in, bytes); used += 16, in += 16, out += 12, room -= 12) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  }
  return used + DecodeBase64GroupsScalar(in, length - used, out, room);
}

__attribute__((target("ssse3"))) void EncodeBase64GroupsSsse3(const unsigned char* in, int groups, bool lines,
                                                               char* out) {
  if (lines) {
    for (; groups >= kBase64GroupsPerLine; groups -= kBase64GroupsPerLine, in += 54, out += 73) {
      Store(out, EncodeFourGroups<0>(in));
      Store(out + 16, EncodeFourGroups<0>(in + 12));
      Store(out + 32, EncodeFourGroups<0>(in + 24));
      Store(out + 48, EncodeFourGroups<0>(in + 36));
      Store(out + 56, EncodeFourGroups<4>(in + 38));  // bytes 42..53
      out[72] = '\n';
    }
  }
  // Fewer groups than a line are left (or none are lines): a step loads 16
  // bytes for the 12 it uses, so it runs while 16 are left.
  for (; groups * 3 >= 16; groups -= 4, in += 12, out += 16) Store(out, EncodeFourGroups<0>(in));
  EncodeBase64GroupsScalar(in, groups, false, out);
}
