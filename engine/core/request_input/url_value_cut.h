// Where a piece of a URL-encoded value may end when the rest of the value is
// still to come: never inside an escape, so that decoding the pieces one by
// one gives what decoding the whole value gives. And where the value itself
// ends: at its first NUL, whether the NUL came as a byte or was decoded from
// "%00" or "%u0000". Form values and names are texts, and a NUL would cut a
// text wherever it is read as a C string; cut here, the value is the same
// read whole or in pieces, synchronously or not.
#pragma once

#include <string>

// The longest escape, "%uXXXX": a piece of at least this many bytes always
// holds one whole escape or plain bytes, so taking pieces never stalls.
inline constexpr int kLongestUrlEscape = 6;

// The number of the `length` held bytes of a value that a piece may take
// while more of the value follows: all of them, less the rest from the first
// "%" whose escape they do not hold whole ("%", "%x", "%u" with fewer than
// four digits after it); or, when they hold a NUL byte, which ends the
// value, the bytes up to it and the NUL. With `text`, the piece's decoded
// text is appended to it, as decoding the whole value decodes those bytes
// (up to a NUL is for the caller to cut).
int UrlPieceLength(const char* bytes, int length, std::string* text = nullptr);

// Cuts `text` at its first NUL; true when it held one.
bool CutAtNul(std::string& text);

// The URL-decoded text of `length` bytes of a value, up to its first NUL;
// `at_nul` tells whether a NUL ended it there.
std::string UrlDecodedUpToNul(const char* bytes, int length, bool& at_nul);
