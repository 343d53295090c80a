/*
 * Feeds date texts to the HTTP date parser and broken-down times to its UTC conversion, and
 * compares the seconds since 1970 that come back. Rejected input gives 0, which is also the value
 * of the epoch itself, so a 0 alone does not tell the two apart. The small pattern matcher is
 * tested separately, one shape at a time.
 */
#include "engine/foundation/time/http_date.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpDate, TheThreeForms) {
  struct Row {
    const char* text;
    int64_t expected;
  };
  // The weekday is not compared with the date: 29 Feb 1996 was a Thursday, yet "Wed" is accepted.
  // Second 60 is a leap second and runs into the next minute, so the last row equals 2012-07-01
  // 00:00:00.
  const Row rows[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"  Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Thu, 10 Dec 2026 19:45:10 GMT", 1796931910},
      {"Thu, 01 Jan 1970 00:00:01 GMT", 1},
      // RFC 850 years: below 70 in this century.
      {"Friday, 01-Jan-60 00:00:00 GMT", 2840140800},
      {"Thursday, 01-Jan-70 00:00:00 GMT", 0},
      {"Wed, 29 Feb 1996 00:00:00 GMT", 825552000},
      {"Sat, 30 Jun 2012 23:59:60 GMT", 1341100800},
  };
  for (const Row& r : rows) EXPECT_EQ(ParseHttpDate(r.text), r.expected) << r.text;
}

TEST(HttpDate, InvalidDatesAreZero) {
  const char* texts[] = {
      "Sun, 31 Apr 1994 08:49:37 GMT",
      "Tue, 29 Feb 1994 08:49:37 GMT",
      "Sun, 30 Feb 1996 08:49:37 GMT",
      "Sun, 00 Nov 1994 08:49:37 GMT",
      "Sun, 06 nov 1994 08:49:37 GMT",
      "Sun, 06 Now 1994 08:49:37 GMT",
      "Sun, 06 Nov 1994 24:00:00 GMT",
      "Sun, 06 Nov 1994 08:60:00 GMT",
      "Sun, 06 Nov 1994 08:49:62 GMT",
      "Sun, 06 Nov 1899 08:49:37 GMT",
      "Sun, 06 Nov 1969 08:49:37 GMT",
      "Sun, 06 Nov 1994 08:49:37",
      "Sun, 6 Nov 1994 08:49:37 GMT",
      "06 Nov 1994 08:49:37 GMT",
      "Sun,",
      "",
      nullptr,
  };
  for (const char* text : texts) EXPECT_EQ(ParseHttpDate(text), 0) << (text ? text : "(null)");
}

TEST(HttpDate, MakeTimeUTC) {
  tm t{};
  // Years count from 1900 and months from 0, so 126 and 11 mean December 2026.
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 10;
  t.tm_hour = 19;
  t.tm_min = 45;
  t.tm_sec = 10;
  EXPECT_EQ(MakeTimeUTC(t), 1796931910);
  // 1969 lies before the epoch and gives 0 instead of a negative number.
  t.tm_year = 69;
  EXPECT_EQ(MakeTimeUTC(t), 0);
  t.tm_year = 200;  // 2100: beyond the calendar values, still a time value
  t.tm_mon = 0;
  t.tm_mday = 1;
  t.tm_hour = t.tm_min = t.tm_sec = 0;
  EXPECT_EQ(MakeTimeUTC(t), 4102444800);
}

TEST(HttpDate, MatchDatePattern) {
  struct Row {
    const char* text;
    const char* shape;
    bool expected;
  };
  // As the rows show, # takes a digit, $ a lower-case letter, @ an upper-case one, & a hex digit,
  // ~ a digit or a space, and * whatever is left, even nothing. Without * the text and the shape
  // must end together, so "12ab" fails against "##$".
  const Row rows[] = {
      {"12ab", "##$$", true},   {"12ab", "##$", false},   {"12a", "##$$", false},
      {"12ab", "#*", true},     {"1", "#*", true},       {"", "#*", false},       {"", "*", true},
      {" 6", "~#", true},       {"16", "~#", true},       {"x6", "~#", false},
      {"Nov", "@$$", true},     {"NOV", "@$$", false},    {"09aF", "&&&&", true},
      {"09aG", "&&&&", false},  {"06-Nov", "##-@$$", true}, {"06 Nov", "##-@$$", false},
      {"", "", true},           {"x", "", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(MatchDatePattern(r.text, r.shape), r.expected) << r.text << " / " << r.shape;
  }
}

}  // namespace
