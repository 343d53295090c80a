/*
 * Checks how ParseResponseHead turns a status text and a block of header lines into a
 * ResponseHead. Fields that the host handles itself become members of their own, and the rest stay
 * in a list in their order, repeats included. A head that is malformed or could smuggle in further
 * lines is refused as a whole by a false result.
 */
#include "engine/httpd/mapping/response_head.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(ResponseHead, SortsTheHostsFieldsFromTheOthers) {
  struct Case {
    const char* name;
    std::string status;
    std::string header_text;
    int code;
    std::string status_line;
    std::string content_type;
    bool chunked;
    bool close;
    Fields fields;
  };
  // Content-Type, Transfer-Encoding, Connection and Keep-Alive are missing from the expected lists
  // even where the text has them, while Content-Length stays in. In the 302 case "gzip, Chunked"
  // sets chunked and "Close" sets close, both found without regard to case, and the blanks around
  // the status are cut.
  const std::vector<Case> cases = {
      {"the engine's usual head", "200 OK",
       "Content-Type: text/html; charset=utf-8\r\nTransfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n"
       "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n",
       200, "200 OK", "text/html; charset=utf-8", true, false,
       {{"Content-Encoding", "gzip"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}},
      {"no status means 200 OK", "", "X-A: 1\r\n", 200, "200 OK", "", false, false, {{"X-A", "1"}}},
      {"a reason of its own", "404 Nothing Here", "", 404, "404 Nothing Here", "", false, false, {}},
      {"a code alone", "304", "", 304, "304", "", false, false, {}},
      {"names without regard to case, LF line ends", " 302 Found ",
       "content-type: text/plain\ntransfer-encoding: gzip, Chunked\nconnection: Close\nkeep-alive: timeout=5\n"
       "Location: /x\n",
       302, "302 Found", "text/plain", true, true, {{"Location", "/x"}}},
      {"a Transfer-Encoding without chunked is dropped", "200 OK", "Transfer-Encoding: identity\r\n", 200,
       "200 OK", "", false, false, {}},
      {"blanks around values", "200 OK", "X-A:   spaced out\t\r\nContent-Length: 12\r\n", 200, "200 OK", "",
       false, false, {{"X-A", "spaced out"}, {"Content-Length", "12"}}},
      {"Connection without close", "200 OK", "Connection: keep-alive\r\n", 200, "200 OK", "", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new head for each case, so that no field or flag carries over from the one before.
    ResponseHead head;
    // ASSERT, since the members mean nothing after a refusal.
    ASSERT_TRUE(ParseResponseHead(c.status, c.header_text, head));
    EXPECT_EQ(head.status, c.code);
    EXPECT_EQ(head.status_line, c.status_line);
    EXPECT_EQ(head.content_type, c.content_type);
    EXPECT_EQ(head.chunked, c.chunked);
    EXPECT_EQ(head.close_connection, c.close);
    EXPECT_EQ(head.fields, c.fields);
  }
}

TEST(ResponseHead, RefusesWhatCouldNotReachTheClientIntact) {
  // The codes bracket what is accepted: two or four digits, letters, 099 and 600 are refused. A
  // line that begins with a blank is refused instead of being joined to the one before, and text
  // after the empty line is refused because it would be body, not head.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"20 OK", ""},
      {"2000 OK", ""},
      {"abc OK", ""},
      {"099 Low", ""},
      {"600 High", ""},
      {"200 OK\r\nX-Injected: 1", ""},
      {"200 OK", "No colon here\r\n"},
      {"200 OK", ": no name\r\n"},
      {"200 OK", "Bad Name: x\r\n"},
      {"200 OK", "X-A: 1\r\n continued\r\n"},
      {"200 OK", "X-A: a\x01" "b\r\n"},
      {"200 OK", "X-A: a\rb\r\n"},
      {"200 OK", "Content-Length: 12x\r\n"},
      {"200 OK", "Content-Length: \r\n"},
      {"200 OK", "X-A: 1\r\n\r\nbody after the head"},
  };
  for (const auto& [status, header_text] : cases) {
    // Both parts go into the trace, as many cases share the status "200 OK".
    SCOPED_TRACE(status + " | " + header_text);
    ResponseHead head;
    EXPECT_FALSE(ParseResponseHead(status, header_text, head));
  }
}

}  // namespace
