#include "engine/foundation/text/memory_scan.h"

#include <cstring>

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

}  // namespace

// Eight steps of h = h * 53 + byte at once, h * 53^8 + byte0 * 53^7 + ... +
// byte7, so the multiplications do not wait for each other. Arithmetic
// modulo 2^32 ends in the same value modulo 2^16: self-checks run this on
// every traced call.
uint16_t HashMemory16(const void* block, int length) {
  if (!block) return 0xDEAD;
  const auto* bytes = static_cast<const unsigned char*>(block);
  uint32_t hash = static_cast<uint32_t>(length) * 6151u;
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    const unsigned char* p = bytes + i;
    hash = hash * Power53(8) + p[0] * Power53(7) + p[1] * Power53(6) + p[2] * Power53(5) + p[3] * Power53(4) +
           p[4] * Power53(3) + p[5] * Power53(2) + p[6] * Power53(1) + p[7];
  }
  for (; i < length; ++i) hash = hash * 53u + bytes[i];
  return static_cast<uint16_t>(hash);
}
