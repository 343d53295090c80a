// The response as the client gets it: status, headers, cookies, body,
// redirects and compression, set by a page's expressions.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/funcs/request_stage.h"

namespace {

using RequestFunctions = RequestStage;

// Runs page expressions and checks both what they return and what the client receives. Most cases
// are table rows: the setup expressions and the checked one share a request, and the answer is
// examined after the request has completed. Much depends on how far the response has come:
// buffered output still lets headers change, but setting a cookie or redirecting then raises an
// error, and after a flush the status and headers are fixed. The tests outside the tables compare
// two answers or need a hook into the request.
TEST_F(RequestFunctions, ResponseCases) {
  // Setters for the compression choice return the value that stood before, so
  // http_compression(true) after -1 answers -1. The value starts at 0 and is settled when output
  // sets the status: 1 if the client accepts gzip, -1 if it does not. Setting a cookie again
  // replaces it, and different cookies are sent newest first. The first cookie_get takes the
  // Cookie header apart, after which Cookie itself is undef and each cookie is found under
  // W-Cookie- and its name.
  const RequestCase cases[] = {
      {"", "", {}, "http_setheader(\"X-A\", \"1\")", "bool true", "200 OK", "X-A: 1\r\n"},
      // Buffered output has not sent the headers yet.
      {"", "", {"http_write(\"x\")"}, "http_setheader(\"X-B\", \"2\")", "bool true", "200 OK", "X-B: 2\r\n"},
      {"", "", {"http_write(\"x\")", "http_flush()"}, "http_setheader(\"X-B\", \"2\")", "bool false", "200 OK", "x"},
      {"", "", {}, "http_setheader(\"X-A\", \"1\\r\\nX-Evil: 1\")", "!S004", nullptr, nullptr},
      {"", "User-Agent: t\r\nX-Raw:  a b \r\n", {}, "http_getheader(\"x-raw\")", "string a b ", nullptr, nullptr},
      {"", "", {}, "http_getheader(\"X-None\")", "undef", nullptr, nullptr},
      {"", "", {}, "http_getvar(\"REMOTE_ADDR\")", "string 192.0.2.7", nullptr, nullptr},
      {"", "", {}, "http_getvar(\"NO_SUCH_VARIABLE\")", "undef", nullptr, nullptr},
      // A new status before anything was sent starts the response afresh.
      {"", "", {"http_write(\"gone\")"}, "http_response(\"404 Not Found\")", "bool true", "404 Not Found", nullptr},
      {"", "", {"http_write(\"x\")", "http_flush()"}, "http_response(\"404 Not Found\")", "bool false", "200 OK", "x"},
      {"", "", {}, "http_response(\"abc\")", "bool false", nullptr, nullptr},
      {"", "", {"http_response(\"abc\")"}, "http_write(\" y\")", "bool true", "200 OK", " y"},
      {"", "", {}, "http_write(\"\")", "bool true", nullptr, nullptr},
      // It set no status: a cookie may still follow.
      {"", "", {"http_write(\"\")"}, "cookie_set(\"c\", \"v\")", "bool true", "200 OK", "Set-Cookie: c=v\r\n"},
      {"", "", {}, "http_write(\" \")", "bool true", "200 OK", nullptr},
      {"", "", {}, "http_redirect(\"/next?a=1\")", "bool true", "302 Moved", "Location: /next?a=1\r\n"},
      {"", "", {"http_redirect(\"/next\")"}, "http_write(\"more\")", "bool false", "302 Moved", nullptr},
      {"", "", {"http_write(\"x\")"}, "http_redirect(\"/next\")", "!S038", "200 OK", nullptr},
      {"", "", {}, "http_redirect(\"/a\\r\\nSet-Cookie: x=1\")", "!S004", nullptr, nullptr},
      {"", "", {}, "http_redirect(\"/a\\\"><script>\")", "bool true", "302 Moved", "href=\"/a&#34;&gt;&lt;script&gt;\""},
      // Attributes are the third argument; name and value cannot add any.
      {"", "", {}, "cookie_set(\"c\", \"v\", \"path=/; Expires=Wed, 21 Oct 2026 07:28:00 GMT\")", "bool true",
       "200 OK", "Set-Cookie: c=v; path=/; Expires=Wed, 21 Oct 2026 07:28:00 GMT\r\n"},
      {"", "", {}, "cookie_set(\"c\", \"v\", \"\")", "bool true", "200 OK", "Set-Cookie: c=v\r\n"},
      {"", "", {"cookie_set(\"c\", \"1\")"}, "cookie_set(\"c\", \"2\")", "bool true", "200 OK", "Set-Cookie: c=2\r\n"},
      {"", "", {"cookie_set(\"a\", \"1\")"}, "cookie_set(\"b\", \"2\")", "bool true", "200 OK",
       "Set-Cookie: b=2\r\nSet-Cookie: a=1\r\n"},
      {"", "", {"http_write(\"x\")"}, "cookie_set(\"c\", \"v\")", "!S038", nullptr, nullptr},
      {"", "", {}, "cookie_set(\"c\", \"v\\r\\nX-Evil: 1\")", "!S004", nullptr, nullptr},
      {"", "Cookie: a=1; b=x%41\r\n", {}, "cookie_get(\"b\")", "string x%41", nullptr, nullptr},
      {"", "Cookie: a=1; b=2\r\n", {"cookie_get(\"a\")"}, "http_getheader(\"Cookie\")", "undef", nullptr, nullptr},
      {"", "Cookie: a=1; b=2\r\n", {"cookie_get(\"a\")"}, "http_getheader(\"W-Cookie-b\")", "string 2", nullptr, nullptr},
      {"", "", {}, "cookie_get(\"none\")", "undef", nullptr, nullptr},
      {"", "", {}, "http_compression()", "number/0 0", nullptr, nullptr},
      {"", "", {"http_compression(-1)"}, "http_compression(true)", "number/0 -1", nullptr, nullptr},
      {"", "Accept-Encoding: gzip\r\n", {"http_write(\"x\")"}, "http_compression()", "number/0 1", nullptr,
       "Content-Encoding: gzip"},
      {"", "Accept-Encoding: gzip\r\n", {"http_compression(false)", "http_setheader(\"Content-Type\", \"image/png\")",
                                         "http_write(\"x\")"},
       "http_compression()", "number/0 -1", nullptr, nullptr},
      // Once the status is set the choice stands.
      {"", "", {"http_write(\"x\")", "http_compression(1)"}, "http_compression()", "number/0 -1", nullptr, nullptr},
  };
  // Each row gets a request of its own, so no header, cookie or compression choice carries over to
  // the next.
  RunCases(cases);
}

// A name or value that would add attributes or cookies of its own is
// refused; attributes may hold anything but control characters.
TEST_F(RequestFunctions, CookieTextsThatWouldAddToTheHeaderAreRefused) {
  // The message is part of the expected text because all refusals share the code S004; the code
  // alone would not show whether the name or the value was refused.
  constexpr char kNameRefused[] = "!S004 errmsg=The cookie name may not contain ';', ',' or a control character";
  constexpr char kValueRefused[] = "!S004 errmsg=The cookie value may not contain ';', ',' or a control character";
  // A semicolon in the value would start an attribute, so "light; Domain=example.org" could widen
  // the cookie's scope. The tab and chr(127) rows show that control characters are refused beyond
  // carriage return and line feed. In the attributes semicolons are needed, so there only control
  // characters are refused.
  const RequestCase cases[] = {
      {"", "", {}, "cookie_set(\"theme\", \"light; Domain=example.org; Max-Age=315360000\")", kValueRefused,
       nullptr, nullptr},
      {"", "", {}, "cookie_set(\"theme\", \"light, other=1\")", kValueRefused, nullptr, nullptr},
      {"", "", {}, "cookie_set(\"theme\", \"light\\tdark\")", kValueRefused, nullptr, nullptr},
      {"", "", {}, "cookie_set(\"theme\", \"light\" + chr(127))", kValueRefused, nullptr, nullptr},
      {"", "", {}, "cookie_set(\"theme; Domain=example.org\", \"light\")", kNameRefused, nullptr, nullptr},
      {"", "", {}, "cookie_set(\"a,b\", \"light\")", kNameRefused, nullptr, nullptr},
      {"", "", {}, "cookie_set(\"theme\", \"light\", \"path=/\\r\\nX-Evil: 1\")",
       "!S004 errmsg=The cookie attributes may not contain a control character", nullptr, nullptr},
  };
  RunCases(cases);
}

TEST_F(RequestFunctions, RemovedHeadersStayAwayAndExpiresTakesCacheControlAlong) {
  // Passing undef removes a header instead of setting it. The write that follows makes the page
  // send an ordinary 200 answer, so the missing headers are not due to a missing response.
  const Served removed = Get({"http_setheader(\"Expires\", undef)", "http_write(\"x\")"});
  EXPECT_EQ(Describe(removed, 0), "bool true");
  EXPECT_EQ(removed.answer.status, "200 OK");
  EXPECT_EQ(removed.answer.headers.find("Expires"), std::string::npos) << removed.answer.headers;
  EXPECT_EQ(removed.answer.headers.find("Cache-Control"), std::string::npos) << removed.answer.headers;

  // The counterpart: an untouched response does carry Expires. Without this check the test would
  // also pass if the header were never sent at all.
  const Served kept = Get({"http_write(\"x\")"});
  EXPECT_NE(kept.answer.headers.find("Expires"), std::string::npos) << kept.answer.headers;
}

TEST_F(RequestFunctions, WriteBypassesCaptureAndKeepsLeadingSpace) {
  EcbTestHost host("GET", kPage);
  // The reference held here keeps the buffer alive after the request has ended, so its length can
  // still be read below.
  refptr<GDataBuffer> capture = new GDataBuffer();
  // The capture is set in the hook that runs before the expressions, so it is already in place
  // when http_write runs.
  const Served served = Serve(host, {"http_write(\"  a\")"}, [&](GHttpRequest& request) { request.SetCapture(capture.get()); });
  EXPECT_EQ(Describe(served, 0), "bool true");
  // Both sides are needed: the text reached the client with its two leading spaces, and the
  // capture stayed empty.
  EXPECT_EQ(served.answer.body, "  a");
  EXPECT_EQ(capture->GetLength(), 0);
}

}  // namespace
