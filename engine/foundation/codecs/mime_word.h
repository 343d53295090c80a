// MIME encoding of mail texts: RFC 2047 encoded words (Q encoding) for header
// values and RFC 2045 quoted-printable for bodies.
#pragma once

#include "engine/foundation/text/gstr.h"

// Encodes `text` in place and returns true, or returns false and leaves it
// unchanged when it holds no control character, no DEL and no byte from 0x80
// up (plain printable ASCII needs no encoding).
//
// With a charset (header mode): "=?charset?q?" words. A text enclosed in
// double quotes loses them. Letters, digits and "!*+-/" are written as they
// are, every other byte (blanks included) as "=XX". The column count starts
// at the charset's length + 25 (room for the header name); before a character
// at a column above 71 the word is closed and a new one opened on a folded
// line ("?=\r\n =?charset?q?"), so no word exceeds 75 characters.
//
// Without a charset (body mode): quoted-printable, line by line (split at line
// feeds, a CR before the LF dropped). Characters from blank to "~" except "="
// stay, and so do tabs, except blanks and tabs at the end of a line; all else
// becomes "=XX". Before a character at a column above 72 a soft line break
// "=\r\n" is written. Every line ends with "\r\n"; an empty last line (a text
// ending in a line feed) adds nothing.
bool MimeEncodeWord(GStr& text, const char* charset);
