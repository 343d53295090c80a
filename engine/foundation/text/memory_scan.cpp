#include "engine/foundation/text/memory_scan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const char* MemSearch(const char* buffer, int length, const char* pattern, int pattern_length) {
  if (!buffer || length <= 0) return nullptr;
  if (pattern_length < 0) pattern_length = pattern ? static_cast<int>(std::strlen(pattern)) : 0;
  if (pattern_length == 0) return buffer;
  return static_cast<const char*>(memmem(buffer, static_cast<size_t>(length), pattern,
                                         static_cast<size_t>(pattern_length)));
}

int CountLines(const char* buffer, int length) {
  if (!buffer) return 0;
  int lines = 0;
  for (int i = 0; i < length && buffer[i]; ++i) {
    if (buffer[i] == '\n') ++lines;
  }
  return lines;
}

namespace {

constexpr uint32_t Power53(int n) { return n == 0 ? 1u : 53u * Power53(n - 1); }

// Eight steps of h = h * 53 + byte at once, h * 53^8 + byte0 * 53^7 + ... +
// byte7, so the multiplications do not wait for each other. Arithmetic
// modulo 2^32 ends in the same value modulo 2^16.
uint32_t HashBytes(uint32_t hash, const unsigned char* bytes, int length) {
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    const unsigned char* p = bytes + i;
    hash = hash * Power53(8) + p[0] * Power53(7) + p[1] * Power53(6) + p[2] * Power53(5) + p[3] * Power53(4) +
           p[4] * Power53(3) + p[5] * Power53(2) + p[6] * Power53(1) + p[7];
  }
  for (; i < length; ++i) hash = hash * 53u + bytes[i];
  return hash;
}

#if defined(__SSE2__)
// Sixteen bytes per step in 16-bit lanes, where the processor's
// multiplication is modulo 2^16 already: lane i gathers byte i of every
// block, each block's weight multiplied by 53^16 as the next one comes;
// the lanes then take the weights 53^15 ... 53^0 of their place in a block.
// The blocks' sum follows the hash that came before, times 53^(16 * blocks).
uint32_t HashBlocks(uint32_t hash, const unsigned char* bytes, int blocks) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i step = _mm_set1_epi16(static_cast<int16_t>(Power53(16)));
  __m128i low = zero, high = zero;
  for (int block = 0; block < blocks; ++block) {
    const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * block));
    low = _mm_add_epi16(_mm_mullo_epi16(low, step), _mm_unpacklo_epi8(data, zero));
    high = _mm_add_epi16(_mm_mullo_epi16(high, step), _mm_unpackhi_epi8(data, zero));
    hash *= Power53(16);
  }
  const auto weight = [](int n) { return static_cast<int16_t>(Power53(n)); };
  const __m128i low_weights = _mm_setr_epi16(weight(15), weight(14), weight(13), weight(12), weight(11), weight(10),
                                             weight(9), weight(8));
  const __m128i high_weights =
      _mm_setr_epi16(weight(7), weight(6), weight(5), weight(4), weight(3), weight(2), weight(1), weight(0));
  const __m128i lanes =
      _mm_add_epi16(_mm_mullo_epi16(low, low_weights), _mm_mullo_epi16(high, high_weights));
  // Pairs of lanes summed into 32 bits, then the four sums: only the low 16
  // bits count, whatever the lanes' signs were taken to be.
  __m128i sums = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
  return hash + static_cast<uint32_t>(_mm_cvtsi128_si32(sums));
}
#endif

}  // namespace

// Self-checks run this over every page part before it is used and on every
// traced call, so it takes blocks at a time.
uint16_t HashMemory16(const void* block, int length) {
  if (!block) return 0xDEAD;
  const auto* bytes = static_cast<const unsigned char*>(block);
  uint32_t hash = static_cast<uint32_t>(length) * 6151u;
  int done = 0;
#if defined(__SSE2__)
  if (length >= 32) {
    const int blocks = length / 16;
    hash = HashBlocks(hash, bytes, blocks);
    done = blocks * 16;
  }
#endif
  return static_cast<uint16_t>(HashBytes(hash, bytes + done, length - done));
}
