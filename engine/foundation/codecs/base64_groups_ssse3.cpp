// Four groups (12 bytes to 16 characters) per step: the bytes are shuffled
// into one 32-bit lane per group, the four sextets of each lane moved into
// bytes of their own by two multiplications, and each sextet turned into its
// character by adding the offset of its range of the alphabet, looked up by
// a second shuffle. A line of 18 groups takes five steps, the last one over
// groups 14 to 17 (two of them again), so that no step reads past the line.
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

}  // namespace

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
