/*
 * Advances a SHA-256 state in place by `count` message blocks, through one of two interchangeable
 * functions that share the round constants. Callers normally fetch a pointer from Sha256Blocks,
 * which tests the processor on first use and keeps the answer. Neither function pads the message
 * or sets the initial state, so both are left to the caller. A count of zero leaves the state's
 * value as it was.
 */
#include "engine/extfuncs/crypto/sha256_blocks.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// The 16-byte alignment is required: the SHA-extension path reads four constants at a time with
// _mm_load_si128, which faults on an unaligned address.
alignas(16) constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// `n` must stay within 1..31, since a shift by 0 would make the other one a shift by 32, which is
// undefined.
inline uint32_t Rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

#if defined(__x86_64__)

// Four rounds at a time with the SHA extensions; the state lives in two
// registers as ABEF and CDGH, the message schedule in four.
__attribute__((target("sha,sse4.1,ssse3"))) void Sha256BlocksShaExtensions(uint32_t state[8], const uint8_t* blocks,
                                                                           size_t count) {
  // Reverses the bytes within each 32-bit lane, because message words are big-endian and the lanes
  // little-endian.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  dcba = _mm_shuffle_epi32(dcba, 0xB1);                    // CDAB
  hgfe = _mm_shuffle_epi32(hgfe, 0x1B);                    // EFGH
  // Register names list lanes from high to low. The shift by 8 bytes joins the low half of CDAB
  // (AB) to the high half of EFGH (EF).
  __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);           // ABEF
  __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);        // CDGH

  for (; count > 0; --count, blocks += 64) {
    const __m128i abef_start = abef;
    const __m128i cdgh_start = cdgh;
    __m128i w[4];
#pragma GCC unroll 16
    // Each pass does four rounds, and `w` is a ring of the last four word groups: pass g uses
    // words 4g..4g+3, held in w[g % 4].
    for (int g = 0; g < 16; ++g) {
      if (g < 4) {
        w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)), byte_swap);
      }
      __m128i message = _mm_add_epi32(w[g % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * g)));
      // Two rounds yield the new ABEF, while the old ABEF serves as the new CDGH. The variables
      // thus swap roles here, and the second call below swaps them back.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      // Completes the group for pass g + 1. At g = 3 that is words 16..19: `carried` holds words
      // 9..12, the w[i - 7] terms, and msg2 adds the s1 terms. Pass 15 needs no successor.
      if (g >= 3 && g < 15) {
        const __m128i carried = _mm_alignr_epi8(w[g % 4], w[(g + 3) % 4], 4);
        w[(g + 1) % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(w[(g + 1) % 4], carried), w[g % 4]);
      }
      // The round instruction reads the two low lanes, so the upper two words move down.
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
      // Adds the s0 terms to the oldest group still needed. This must follow the block above,
      // where `carried` reads the same group unmodified.
      if (g >= 1 && g < 13) w[(g + 3) % 4] = _mm_sha256msg1_epu32(w[(g + 3) % 4], w[g % 4]);
    }
    abef = _mm_add_epi32(abef, abef_start);
    cdgh = _mm_add_epi32(cdgh, cdgh_start);
  }

  // Undoes the initial lane shuffling, so that the state is stored as a..h again.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

bool HasShaExtensions() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  // Saved now because the second cpuid query overwrites `ecx`.
  const bool sse41 = (ecx & bit_SSE4_1) != 0;
  const bool ssse3 = (ecx & bit_SSSE3) != 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  return sse41 && ssse3 && (ebx & bit_SHA) != 0;
}

#endif

}  // namespace

void Sha256BlocksPortable(uint32_t state[8], const uint8_t* blocks, size_t count) noexcept {
  for (; count > 0; --count, blocks += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      const uint8_t* b = blocks + 4 * i;
      // Big-endian load: bytes 61 62 63 80 give 0x61626380. The top byte is cast first because
      // shifting it as a promoted int could reach the sign bit.
      w[i] = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    }
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
      const uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

Sha256BlockFunction Sha256BlocksAccelerated() noexcept {
#if defined(__x86_64__)
  // Initialization of a function-local static is thread-safe, so concurrent first callers run the
  // test once.
  static const bool available = HasShaExtensions();
  if (available) return Sha256BlocksShaExtensions;
#endif
  return nullptr;
}

Sha256BlockFunction Sha256Blocks() noexcept {
  static const Sha256BlockFunction chosen =
      Sha256BlocksAccelerated() != nullptr ? Sha256BlocksAccelerated() : Sha256BlocksPortable;
  return chosen;
}
