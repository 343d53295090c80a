/*
 * Turns kernel random bytes into hexadecimal tokens, two digits to a byte, and compares tokens by
 * gathering every difference before answering.
 */
#include "engine/core/session/session_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

void FillRandom(unsigned char* bytes, size_t length) {
  size_t filled = 0;
  while (filled < length) {
    // The kernel may hand over fewer bytes than asked, so each call continues behind those already
    // filled; a signal only repeats the call.
    const ssize_t got = getrandom(bytes + filled, length - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<size_t>(got);
  }
}

unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace

std::string NewSessionToken() {
  // 15 digits take (15 + 1) / 2 = 8 bytes; the low half of the last goes unused.
  unsigned char bytes[(kSessionTokenLength + 1) / 2];
  FillRandom(bytes, sizeof(bytes));
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (size_t i = 0; i < kSessionTokenLength; ++i) {
    const unsigned char byte = bytes[i / 2];
    token += kHex[i % 2 ? byte & 0x0F : byte >> 4];
  }
  return token;
}

bool TokensMatch(const char* given, const char* expected) {
  const size_t expected_length = strlen(expected);
  const size_t given_length = strnlen(given, expected_length + 1);
  unsigned char difference = given_length == expected_length ? 0 : 1;
  for (size_t i = 0; i < expected_length; ++i) {
    // Zero stands in past the end of a short value, so the number of rounds never depends on it.
    const unsigned char g = i < given_length ? given[i] : 0;
    difference |= LowerAscii(g) ^ LowerAscii(static_cast<unsigned char>(expected[i]));
  }
  return difference == 0;
}
