// The inner loops of the Base64 codec, in a scalar form for every CPU and a
// vector form for those with SSSE3, chosen at run time (the baseline x86-64
// target has no byte shuffles).
//
// An encoder turns whole groups of three bytes into four characters each,
// without padding: it reads exactly groups * 3 bytes from `in`, at any
// alignment, and writes groups * 4 characters to `out`, with `lines` a line
// feed after each 18th group as well (a full line of 72 characters).
//
// A decoder turns whole groups of four alphabet characters into three bytes
// each while the groups last: it reads at most `length` characters from
// `in`, writes at most `room` bytes to `out`, and stops before the first
// group that holds any other character ("=", a line break, a blank, a NUL)
// or that would not fit. It returns the characters it consumed, a multiple
// of four; the caller decodes from there on one character at a time.
#pragma once

#include <cstdint>

inline constexpr int kBase64GroupsPerLine = 18;

using Base64GroupEncoder = void (*)(const unsigned char* in, int groups, bool lines, char* out);
using Base64GroupDecoder = int (*)(const unsigned char* in, int length, unsigned char* out, int room);

void EncodeBase64GroupsScalar(const unsigned char* in, int groups, bool lines, char* out);
int DecodeBase64GroupsScalar(const unsigned char* in, int length, unsigned char* out, int room);
// Only on a CPU that has SSSE3.
void EncodeBase64GroupsSsse3(const unsigned char* in, int groups, bool lines, char* out);
int DecodeBase64GroupsSsse3(const unsigned char* in, int length, unsigned char* out, int room);

// The fastest of them this CPU runs.
Base64GroupEncoder Base64GroupEncoderOfThisCpu();
Base64GroupDecoder Base64GroupDecoderOfThisCpu();

// What Base64EncodeTo does, through `encode_groups`: line feeds after every
// 72 characters when `lines`, the last partial group padded.
void Base64EncodeWith(Base64GroupEncoder encode_groups, const void* bytes, int length, bool lines, char* out);
// What Base64Decode does, through `decode_groups`.
bool Base64DecodeWith(Base64GroupDecoder decode_groups, const char* text, int length, void* out, int& count);

// The 6-bit value of every character, kBase64NotInAlphabet for the others:
// a group is valid when no value of its four has that bit.
inline constexpr uint8_t kBase64NotInAlphabet = 0x80;
struct Base64SextetTable {
  uint8_t values[256];
  constexpr Base64SextetTable() : values() {
    for (int ch = 0; ch < 256; ++ch) values[ch] = kBase64NotInAlphabet;
    for (int ch = 'A'; ch <= 'Z'; ++ch) values[ch] = static_cast<uint8_t>(ch - 'A');
    for (int ch = 'a'; ch <= 'z'; ++ch) values[ch] = static_cast<uint8_t>(ch - 'a' + 26);
    for (int ch = '0'; ch <= '9'; ++ch) values[ch] = static_cast<uint8_t>(ch - '0' + 52);
    values[static_cast<unsigned char>('+')] = 62;
    values[static_cast<unsigned char>('/')] = 63;
  }
};
inline constexpr Base64SextetTable kBase64Sextets;
