// Where a piece of a URL-encoded value may end when the rest of the value is
// still to come: never inside an escape, so that decoding the pieces one by
// one gives what decoding the whole value gives.
#pragma once

// The longest escape, "%uXXXX": a piece of at least this many bytes always
// holds one whole escape or plain bytes, so taking pieces never stalls.
inline constexpr int kLongestUrlEscape = 6;

// The number of the `length` bytes that may be taken: all of them, less a
// trailing incomplete escape ("%", "%x", or "%u" with fewer than four digits
// after it).
int UrlValueCutLength(const char* bytes, int length);
