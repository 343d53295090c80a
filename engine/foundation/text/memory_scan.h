// Searching, counting and checksumming raw memory blocks.
#pragma once

#include <cstdint>

// The first occurrence of `pattern` in the `length` bytes at `buffer`; null
// when length is 0 or less or the pattern does not occur; `buffer` itself for
// an empty pattern. `pattern_length` -1 takes the pattern up to its NUL.
const char* MemSearch(const char* buffer, int length, const char* pattern, int pattern_length = -1);

// The number of line feeds in the first `length` bytes, stopping at a NUL.
int CountLines(const char* buffer, int length);

// A 16-bit checksum of a block, for the self-checks of long-lived objects and
// the tracer: h = length * 6151, then h = h * 53 + byte for each byte, all
// modulo 65536. 0xDEAD for a null block.
uint16_t HashMemory16(const void* block, int length);
