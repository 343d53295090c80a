// The inner loop of the Base64 encoder: whole groups of three bytes to four
// characters each, without padding, in a scalar form for every CPU and a
// vector form for those with SSSE3, chosen at run time (the baseline x86-64
// target has no byte shuffles).
//
// An encoder reads exactly groups * 3 bytes from `in`, at any alignment, and
// writes groups * 4 characters to `out`, with `lines` a line feed after each
// 18th group as well (a full line of 72 characters).
#pragma once

inline constexpr int kBase64GroupsPerLine = 18;

using Base64GroupEncoder = void (*)(const unsigned char* in, int groups, bool lines, char* out);

void EncodeBase64GroupsScalar(const unsigned char* in, int groups, bool lines, char* out);
// Only on a CPU that has SSSE3.
void EncodeBase64GroupsSsse3(const unsigned char* in, int groups, bool lines, char* out);

// The fastest of them this CPU runs.
Base64GroupEncoder Base64GroupEncoderOfThisCpu();

// What Base64EncodeTo does, through `encode_groups`: line feeds after every
// 72 characters when `lines`, the last partial group padded.
void Base64EncodeWith(Base64GroupEncoder encode_groups, const void* bytes, int length, bool lines, char* out);
