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

uint16_t HashMemory16(const void* block, int length) {
  if (!block) return 0xDEAD;
  const auto* bytes = static_cast<const unsigned char*>(block);
  uint16_t hash = static_cast<uint16_t>(static_cast<uint32_t>(length) * 6151u);
  for (int i = 0; i < length; ++i) hash = static_cast<uint16_t>(hash * 53u + bytes[i]);
  return hash;
}
