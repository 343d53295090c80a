/*
 * Checks the decisions on response headers that are taken before sending. They cover whether a
 * body is worth compressing and the client accepts it, which defaults are filled in, and what is
 * adjusted for the charset and status. The cases feed header lists in and compare the resulting
 * text, so the order of the headers counts as well.
 */
#include "engine/core/response/response_headers.h"

#include <gtest/gtest.h>

namespace {

TEST(GzipDecision, TextJsonAndScriptAreCompressedWithoutALengthOrEncodingOfTheirOwn) {
  struct Case {
    const char* headers;
    bool compress;
  };
  // Any text type qualifies, parameters included, but the JSON type has to match as a whole: with
  // a charset after it, it is not compressed. A page that set its own length or encoding has
  // settled the form of its body, and compressing it would make that header wrong.
  const Case cases[] = {
      {"Content-Type: text/html\r\n", true},
      {"Content-Type: text/plain; charset=utf-8\r\n", true},
      {"Content-Type: application/json\r\n", true},
      {"Content-Type: application/javascript\r\n", true},
      {"Content-Type: image/png\r\n", false},
      {"Content-Type: application/json; charset=utf-8\r\n", false},
      {"", false},
      {"Content-Type: text/html\r\nContent-Length: 10\r\n", false},
      {"Content-Type: text/html\r\nContent-Encoding: br\r\n", false},
  };
  for (const Case& c : cases) {
    GHeaderList headers;
    headers.Parse(c.headers, static_cast<int>(strlen(c.headers)));
    EXPECT_EQ(response_headers::WantsCompression(headers), c.compress) << c.headers;
  }
  EXPECT_TRUE(response_headers::AcceptsGzip("deflate, gzip;q=0.5"));
  EXPECT_FALSE(response_headers::AcceptsGzip("br, deflate"));
}

TEST(ResponseDefaults, OnlyHeadersThePageLeftAloneGetDefaults) {
  GHeaderList fresh;
  response_headers::AddDefaults(fresh, true, 784111777);
  EXPECT_EQ(fresh.ToString(),
            "Content-Type: text/html\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Expires: Thu, 01 Jan 1970 00:00:00 GMT\r\nCache-Control: private, max-age=0\r\n\r\n");

  GHeaderList chosen;
  chosen.Set("Expires", "Fri, 01 Jan 2027 00:00:00 GMT");
  // Removing a header is a choice as well: the list remembers it, so the default type does not
  // come back.
  chosen.Remove("Content-Type");
  response_headers::AddDefaults(chosen, false, 784111777);
  EXPECT_EQ(chosen.ToString(), "Expires: Fri, 01 Jan 2027 00:00:00 GMT\r\n\r\n");
}

TEST(ResponseDefaults, CharsetIsAddedToTextTypesAndA304LosesItsBodyHeaders) {
  struct Case {
    const char* type;
    int status;
    const char* charset;
    const char* sent;
  };
  // A charset is appended only to a text type that has none yet, and an empty charset appends
  // nothing. A 304 carries no body, so the type goes as well and just the closing empty line is
  // left.
  const Case cases[] = {
      {"text/html", 200, "utf-8", "Content-Type: text/html; charset=utf-8\r\n\r\n"},
      {"text/html; charset=latin1", 200, "utf-8", "Content-Type: text/html; charset=latin1\r\n\r\n"},
      {"image/gif", 200, "utf-8", "Content-Type: image/gif\r\n\r\n"},
      {"text/plain", 200, "", "Content-Type: text/plain\r\n\r\n"},
      {"text/html", 304, "utf-8", "\r\n"},
  };
  for (const Case& c : cases) {
    GHeaderList headers;
    headers.Set("Content-Type", c.type);
    headers.Set("Content-Length", "5");
    // Set and then removed, the length must leave no trace in the text that is sent.
    headers.Remove("Content-Length");
    response_headers::FinishForSending(headers, c.status, c.charset);
    EXPECT_EQ(headers.ToString(), c.sent) << c.type << " " << c.status;
  }
}

TEST(ETagText, IsTheBodysMd5InQuotes) {
  GMD5 digest;
  digest.Update("hello", 5);
  EXPECT_EQ(response_headers::QuotedETag(digest), "\"5d41402abc4b2a76b9719d911017c592\"");
  EXPECT_EQ(response_headers::HttpDateText(0), "Thu, 01 Jan 1970 00:00:00 GMT");
}

}  // namespace
