// Session ids and keys: 15 lower-case hexadecimal characters each, drawn
// independently from the kernel's random source, so that seeing an id (it
// travels in links and pages) tells nothing about the key the cookie must
// also carry.
#pragma once

#include <string>

// Length of an id and of a key; the cookie value is the two joined.
constexpr size_t kSessionTokenLength = 15;

// A fresh random token; raises std::system_error when the kernel cannot
// supply randomness.
std::string NewSessionToken();

// Whether `given` equals `expected` ignoring ASCII case, in a time that
// depends only on the length of `expected`, so a key cannot be guessed
// character by character from the answer time.
bool TokensMatch(const char* given, const char* expected);
