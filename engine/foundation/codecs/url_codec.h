// URL encoding of query texts, touch-file names and links.
#pragma once

#include <cstddef>

#include "engine/foundation/text/gstr.h"

// Decodes a URL-encoded text in place (it only shrinks); nothing for null.
// Every "+" becomes a blank first. Then "%" and two hexadecimal digits (either
// case) become that byte, and "%u" (or "%U") and four hexadecimal digits
// become that UTF-16 unit as one byte of the system code page, "?" where the
// code page has no such character (never a look-alike). A "%" followed by
// characters that are not hexadecimal digits stays as written. At the first
// "%" without enough characters after it (fewer than two, or fewer than four
// after "%u") decoding stops and the rest stays as it is.
void UrlDecode(char* text);
// The same for `length` bytes, in which a NUL is a byte like any other (a
// "%" that the end of the bytes cuts short stops decoding); the decoded length.
size_t UrlDecode(char* bytes, size_t length);

// Encodes in place: letters, digits and "_" stay, every other byte becomes
// "%" and two upper-case hexadecimal digits (a blank "%20", a dot "%2E"). A
// text with nothing to encode is left untouched.
void UrlEncode(GStr& text);
