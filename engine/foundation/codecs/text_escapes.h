// Backslash and quote escapes, regular-expression quoting and SQL escapes,
// on text in the system code page. All change their text in place.
#pragma once

#include "engine/foundation/text/gstr.h"

// Removes each backslash; after it n, r, t, a, f stand for line feed, carriage
// return, tab, bell and form feed, and any other character for itself (a
// doubled backslash gives one). Nothing for null.
void UnescapeBackslashes(char* text);

// Quotes a text for a regular expression: ASCII letters, digits and "_" stay;
// line feed, carriage return, tab, bell and form feed become "\n", "\r", "\t",
// "\a", "\f"; every other byte gets a backslash before it.
void QuoteMeta(GStr& text);

// Puts `escape` before every byte of the text that is in `set` (a C string).
void EscapeChars(GStr& text, const char* set, char escape);

// A backslash before each backslash, double quote and apostrophe.
void EscapeQuotes(GStr& text);

// Removes the backslash before a double quote, an apostrophe or a backslash
// (the escaped character itself is not scanned again); other backslashes stay.
void UnescapeQuotes(GStr& text);

// Doubles every occurrence of `ch` (the apostrophe inside SQL literals).
void DoubleChar(GStr& text, char ch);

// Escapes an SQL LIKE pattern in the bracket form: "%" "[%]", "[" "[[]",
// "_" "[_]".
void EscapeLikePattern(GStr& text);
