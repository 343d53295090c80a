// The request's line in the request log as it is first written, and where
// its fields lie for the later rewrites.
#include "engine/core/request/text/request_log_line.h"

#include <gtest/gtest.h>

#include "platform/threads/thread_id.h"
#include "tests/engine/core/request/request_test_fixture.h"

namespace {

// Checks the first form of a log line, once through FormatRequestLogStart alone and once through
// two requests sharing a log buffer. A client name longer than its column pushes the later fields
// to the right, and the excess is added to the stored offset, so that the same field constants
// still find the user and status fields. Those places matter because the end of a request
// overwrites its status fields where they lie.
TEST(RequestLogStart, TheFieldsLieAtFixedPlacesFromTheStoredOffset) {
  struct Case {
    const char* client;
    const char* method;
    const char* path;
    const char* query;
    const char* line;
    int64_t shift;
  };
  const Case cases[] = {
      {"192.0.2.7", "GET", "/a/b", "",
       "2026-12-10 19:45:10.000 192.0.2.7            ?                ???        -       s {2A}   GET /a/b\r\n", 0},
      {"host-25-chars.example.org", "POST", "/x", "q=1",
       "2026-12-10 19:45:10.000 host-25-chars.example.org ?                ???        -       s {2A}   POST /x?q=1\r\n",
       5},
      {"(unknown)", "GET", "", "a=1&b=2",
       "2026-12-10 19:45:10.000 (unknown)            ?                ???        -       s {2A}   GET ?a=1&b=2\r\n", 0},
  };
  for (const Case& c : cases) {
    // Thread 0x2A is written in hexadecimal as "{2A}" and padded to 6 characters.
    const RequestLogStart start = FormatRequestLogStart(GStr("2026-12-10 19:45:10.000"), GStr(c.client), 0x2A,
                                                        GStr(c.method), GStr(c.path), GStr(c.query));
    EXPECT_EQ(start.text.str(), c.line) << c.client;
    EXPECT_EQ(start.offset_shift, c.shift) << c.client;
    const std::string text = start.text.str();
    // The client field begins before any excess, so its place takes no shift; the user and status
    // fields after it do.
    EXPECT_EQ(text.substr(kLogClientField, std::string(c.client).size()), c.client);
    EXPECT_EQ(text.substr(static_cast<size_t>(kLogUserField + start.offset_shift), 2), "? ");
    EXPECT_EQ(text.substr(static_cast<size_t>(kLogStatusField + start.offset_shift), kLogStatusWidth),
              "???        -       s");
  }
}

class RequestLogStartTest : public RequestTest {};

TEST_F(RequestLogStartTest, ARequestPlacesItsLineInTheBufferAndKeepsTheShiftedOffset) {
  StartWith();
  // The doubled slash is gone in the logged line, which has "/a/b".
  EcbTestHost first("GET", "/a//b", "x=1");
  first.SetVariable("REMOTE_ADDR", "192.0.2.7");
  EcbTestHost second("POST", "/c");
  second.SetVariable("REMOTE_ADDR", "host-25-chars.example.org");
  refptr<GHttpRequest> one = NewRequest(first);
  refptr<GHttpRequest> two = NewRequest(second);
  EXPECT_EQ(one->GetStartTimeText(), "2026-12-10 19:45:10.000");
  EXPECT_EQ(one->GetLogOffset(), 0);
  const std::string thread = GStr::Format("{%lX}", platform::CurrentThreadId()).str();
  const std::string line1 = "2026-12-10 19:45:10.000 192.0.2.7            ?                ???        -       s " +
                            GStr::Format("%-6s", thread.c_str()).str() + " GET /a/b?x=1\r\n";
  EXPECT_EQ(two->GetLogOffset(), static_cast<int64_t>(line1.size()) + 5) << "moved by the 5 characters of excess";
  EXPECT_EQ(Background().GetRequestLog().GetRunningRequests(), 2);

  EXPECT_EQ(RequestLog(), "") << "the lines of running requests wait for their ends";

  // Their ends complete the status fields in place, the shifted one too.
  one->Completed();
  two->Completed();
  EXPECT_EQ(Background().GetRequestLog().GetRunningRequests(), 0);
  const std::string log = RequestLog();
  // Everything before the status field is as first written; completing a request changes only what
  // follows.
  ASSERT_EQ(log.substr(0, kLogStatusField), line1.substr(0, kLogStatusField));
  // The second line begins at line1.size(). Its client is found from there and not from the stored
  // offset, which is 5 further on.
  EXPECT_EQ(log.substr(line1.size() + kLogClientField, 25), "host-25-chars.example.org");
  EXPECT_EQ(log.substr(static_cast<size_t>(two->GetLogOffset()) + kLogUserField, 2), "? ");
  // Neither request was given an answer before it ended, and both are logged with status 500.
  EXPECT_EQ(log.substr(kLogStatusField, 3), "500");
  EXPECT_EQ(log.substr(static_cast<size_t>(two->GetLogOffset()) + kLogStatusField, 3), "500");
  EXPECT_EQ(log.substr(static_cast<size_t>(two->GetLogOffset()) + kLogStatusField + 19, 2), "s ");
}

}  // namespace
