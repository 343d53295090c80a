// The dates of HTTP headers (If-Modified-Since, Expires, cookies), and the
// character-shape matcher that recognises their three forms.
#pragma once

#include <cstdint>
#include <ctime>

// True when `text` matches `shape` character by character: '#' a digit, '~' a
// blank or a digit, '@' an upper-case letter, '$' a lower-case letter, '&' a
// hexadecimal digit, '*' anything from here on (true at once), any other
// character itself. The end of the shape requires the end of the text.
bool MatchDatePattern(const char* text, const char* shape);

// The time value (seconds since 1970 UTC) of an HTTP date in any of its three
// forms, the weekday ignored:
//   "Sun, 06 Nov 1994 08:49:37 GMT"   (RFC 1123)
//   "Sunday, 06-Nov-94 08:49:37 GMT"  (RFC 850; two-digit years below 70 are 20xx)
//   "Sun Nov  6 08:49:37 1994"        (asctime)
// What follows the time (the zone name) is not checked. 0 for a text in none
// of the forms or with a date or time that does not exist (month names in
// exact case; years from 1900; seconds up to 61 for leap seconds).
int64_t ParseHttpDate(const char* text);

// The time value of a broken-down UTC time (tm_year since 1900, tm_mon 0-11);
// 0 for years before 1970 and for negative results.
int64_t MakeTimeUTC(const tm& utc);
