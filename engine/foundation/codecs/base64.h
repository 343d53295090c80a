// Base64 (RFC 4648, standard alphabet, "=" padding) in the form the stored
// secrets, the senders and the script functions use.
#pragma once

#include "engine/foundation/text/gstr.h"

// The Base64 text of `length` bytes, with a line feed after every 72 output
// characters (every 18 groups), so a text whose last line is full ends in a
// line feed (54 bytes give 72 characters and a line feed).
GStr Base64Encode(const void* bytes, int length);

// The same text on one line, whatever its length: the form a header value
// ("Authorization: Basic ...") must take, where a line feed would end it.
GStr Base64EncodeLine(const void* bytes, int length);

// The length of the text Base64Encode (`lines`) or Base64EncodeLine gives
// for `length` bytes, and that text written to `out`, which has room for it
// (no NUL is added): for a result built in place.
int Base64EncodedLength(int length, bool lines);
void Base64EncodeTo(const void* bytes, int length, bool lines, char* out);

// Decodes `text` into `out`. `count` holds the capacity of `out` on entry and
// the number of bytes written on success. Characters outside the alphabet
// (line breaks, blanks) are skipped and decoding stops at the first "=".
// Returns false when the text is malformed (a lone character before "=", or
// characters pending when the text ends without "=") or when the bytes do not
// fit; `out` may then hold a partial result and `count` is unchanged.
bool Base64Decode(const char* text, void* out, int& count);
// The same over the `length` characters at `text` (a NUL among them is a
// character outside the alphabet).
bool Base64Decode(const char* text, int length, void* out, int& count);
