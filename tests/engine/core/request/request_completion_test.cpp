// The end of a request: the answer it leaves, its request-log field and its
// statistics.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/request/text/request_log_line.h"
#include "engine/values/model/zen_hash.h"
#include "platform/threads/thread_id.h"
#include "tests/engine/core/request/request_test_fixture.h"

namespace {

class CompletionTest : public RequestTest {
 protected:
  CompletionTest() { StartWith(); }

  // The completion field of the request's line, once written.
  std::string Field(GHttpRequest& request) {
    // The log is shared by all requests of a test, so the field is found from this request's own
    // line offset. It is 19 characters wide, as in "200      100= 0.250". Call this after
    // Completed(), which fills the field in.
    return RequestLog().substr(static_cast<size_t>(request.GetLogOffset()) + kLogStatusField, 19);
  }
};

// One answer to produce and the log field it must leave. A null extra_headers adds no header, and
// a write_error of 0 lets the host's writes succeed.
struct FieldCase {
  const char* protocol;
  const char* status;
  const char* extra_headers;
  int error_level;
  size_t bytes;
  bool flush;
  DWORD write_error;
  uint64_t elapsed_ms;
  const char* field;
};

TEST_F(CompletionTest, TheFieldShowsStatusLevelBytesTransferAndTime) {
  // The character after the byte count tells how the body went out: "=" for 100 unflushed bytes
  // and "+" for 3000 on HTTP/1.1, a blank for a flushed HTTP/1.0 answer, "z", "%" and "c" for the
  // same three with gzip, and "." when the client reset the connection. An error level follows the
  // status, as in "500/3". The time keeps five characters, so 250 ms is "0.250" and 12500 ms is
  // "12.50". The 404 row writes 100 bytes but logs 548, because short error pages are padded.
  const FieldCase cases[] = {
      {"HTTP/1.1", "200 OK", nullptr, 0, 100, false, 0, 250, "200      100= 0.250"},
      {"HTTP/1.0", "200 OK", nullptr, 0, 100, true, 0, 12500, "200      100  12.50"},
      {"HTTP/1.1", "200 OK", nullptr, 0, 3000, false, 0, 250, "200     3000+ 0.250"},
      {"HTTP/1.1", "500 Error", "Content-Encoding: gzip\r\n", 3, 1234, false, 0, 250, "500/3   1234z 0.250"},
      {"HTTP/1.0", "200 OK", "Content-Encoding: gzip\r\n", 0, 100, true, 0, 250, "200      100c 0.250"},
      {"HTTP/1.1", "200 OK", "Content-Encoding: gzip\r\n", 0, 3000, false, 0, 250, "200     3000% 0.250"},
      {"HTTP/1.1", "200 OK", nullptr, 0, 100, true, HSE_ERROR_CONNECTION_RESET, 250, "200      100. 0.250"},
      {"HTTP/1.1", "404 Not Found", nullptr, 0, 100, false, 0, 250, "404      548= 0.250"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.field);
    EcbTestHost host("GET", "/page");
    host.SetVariable("SERVER_PROTOCOL", c.protocol);
    if (c.write_error != 0) host.FailWrites(c.write_error);
    refptr<GHttpRequest> request = NewRequest(host);
    request->StartAnswer();
    request->HttpOK(c.status, c.extra_headers);
    request->RaiseErrorLevel(c.error_level);
    const std::string body(c.bytes, 'b');
    request->Write(body.data(), static_cast<int>(body.size()), false, c.flush);
    // A pending write must finish before the request is completed, or the reset in the failing row
    // might not be known yet when the field is written.
    host.AwaitCompletions();
    // The test clock moves only by this call, which makes the logged time exact.
    clock_.AdvanceMs(c.elapsed_ms);
    request->Completed();
    EXPECT_EQ(Field(*request), c.field);
  }
}

TEST_F(CompletionTest, ARequestThatAnsweredNothingGets500AndAWarning) {
  EcbTestHost host("GET", "/silent");
  refptr<GHttpRequest> request = NewRequest(host);
  request->StartAnswer();
  request->Completed();
  ASSERT_EQ(host.HeaderSends().size(), 1u);
  EXPECT_EQ(host.HeaderSends()[0].status, "500 Unexpected statuscode");
  EXPECT_NE(host.Written().find("<strong>The request did not give a valid status</strong>"), std::string::npos);
  EXPECT_GT(host.Written().size(), 512u) << "an error page is padded";
  EXPECT_NE(EngineLog().find("did not give a valid status"), std::string::npos);
  // The warning goes to the engine log, yet the request itself is counted under error level 0.
  EXPECT_EQ(global_->GetErrorLevelCount(0), 1);
}

TEST_F(CompletionTest, TheMinuteCountsRequestsCacheHitsAndTimes) {
  for (const char* status : {"200 OK", "304 Not Modified", "404 Not Found"}) {
    EcbTestHost host("GET", "/counted");
    refptr<GHttpRequest> request = NewRequest(host);
    request->StartAnswer();
    request->HttpOK(status);
    // Only the 404 gets level 2, which gives the two requests at level 0 and the one at level 2
    // expected below.
    request->RaiseErrorLevel(status[0] == '4' ? 2 : 0);
    clock_.AdvanceMs(100);
    request->Completed();
  }
  // Moves the clock past the minute's end, since only a finished minute can be taken.
  clock_.AdvanceMs(60000);
  // The count is lowered again right after the call, so that the test itself leaves no open
  // request behind in the new minute.
  global_->OpenBucket()->open_requests--;
  std::unique_ptr<StatsBucket> minute = global_->TakeFinishedBuckets();
  ASSERT_NE(minute, nullptr);
  EXPECT_EQ(minute->requests, 3);
  // The 304 is the one cache hit among the three answers.
  EXPECT_EQ(minute->cache_hits, 1);
  // Three requests of 100 ms each.
  EXPECT_DOUBLE_EQ(minute->wall_ms, 300);
  EXPECT_EQ(global_->GetErrorLevelCount(0), 2);
  EXPECT_EQ(global_->GetErrorLevelCount(2), 1);
}

TEST_F(CompletionTest, ALongRequestMovesIntoTheNextMinuteWhenItAsksIfItIsActive) {
  EcbTestHost host("GET", "/long");
  refptr<GHttpRequest> request = NewRequest(host);
  request->StartAnswer();
  clock_.AdvanceMs(60000);
  // Its first minute is held while it runs there.
  global_->OpenBucket()->open_requests--;
  // The running request still counts as open in its first minute, so that bucket can't be handed
  // out although its time is over.
  EXPECT_EQ(global_->TakeFinishedBuckets(), nullptr);
  // This call is needed for its effect too: it moves the request to the current minute and so
  // frees the old bucket for the next line.
  EXPECT_TRUE(request->IsActive());
  EXPECT_NE(global_->TakeFinishedBuckets(), nullptr);
  request->HttpOK("200 OK");
  request->Completed();
}

TEST_F(CompletionTest, AClientThatWentAwayMakesTheRequestInactive) {
  EcbTestHost host("GET", "/gone");
  host.SetVariable("SERVER_PROTOCOL", "HTTP/1.1");
  host.FailWrites(HSE_ERROR_CONNECTION_RESET);
  refptr<GHttpRequest> request = NewRequest(host);
  request->StartAnswer();
  EXPECT_TRUE(request->IsActive());
  const std::string body(3000, 'g');
  // 3000 bytes go to the host without a flush being asked for, so the failing write takes place
  // here and its completion reports the reset.
  request->Write(body.data(), 3000);
  host.AwaitCompletions();
  EXPECT_FALSE(request->IsActive());
  // The next flush notices: the output closes, and a client that went away
  // is no error worth logging.
  EXPECT_FALSE(request->Write("more", -1, false, true));
  EXPECT_FALSE(request->IsOutputOpen());
  request->Completed();
  EXPECT_EQ(EngineLog().find("WriteClient failed"), std::string::npos);
}

TEST_F(CompletionTest, AnotherThreadSeesTheRunningRequestsStatistics) {
  EcbTestHost host("GET", "/stats");
  refptr<GHttpRequest> request = NewRequest(host);
  request->StartAnswer();
  request->HttpOK("201 Created");
  request->Write("abc");
  refptr<ZenItem> stats;
  // The thread is joined at once, so stats is set before this thread reads it and no lock is
  // needed.
  std::thread([&] { stats = request->GetStats(); }).join();
  // Gives null for a key the statistics lack, which lets the last two checks test for presence
  // alone.
  auto entry = [&stats](const char* key) -> refptr<ZenItem> {
    refptr<GVarNode> node = stats->GetHash()->Get(key);
    return node ? node->GetItem() : nullptr;
  };
  EXPECT_EQ(entry("httpstatus")->GetInt(), 201);
  EXPECT_EQ(entry("bufstate")->GetInt(), 1);
  EXPECT_EQ(entry("bytes_generated")->GetInt(), 3);
  EXPECT_NE(entry("user_time"), nullptr);
  EXPECT_NE(entry("threadid"), nullptr);
  request->Completed();
}

TEST_F(CompletionTest, OnlyTheFirstFailingRequestsOfAProcessKeepTheirTrace) {
  global_->SetTraceOptionsOverride(3);
  auto early_traces = [this] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(log_dir())) {
      const std::string name = entry.path().filename().string();
      // Searching backwards from position 0 can match only at the start of the name, so this is a
      // prefix test.
      if (name.rfind("early_error_", 0) == 0) names.push_back(name);
    }
    return names;
  };
  // The failures are requests 5, 6 and 10. Only number 5 may leave a trace file: the 401 right
  // after it and the later 404 must add none.
  const char* statuses[] = {"200 OK", "200 OK", "200 OK", "200 OK", "404 Not Found",
                            "401 Unauthorized", "200 OK", "200 OK", "200 OK", "404 Not Found"};
  // A thread that starts serving now traces into the log directory.
  std::thread([&] {
    for (int number = 1; number <= 10; ++number) {
      EcbTestHost host("GET", "/traced");
      refptr<GHttpRequest> request = NewRequest(host);
      ASSERT_EQ(request->GetRequestNumber(), number);
      request->StartAnswer();
      request->HttpOK(statuses[number - 1]);
      clock_.AdvanceMs(1);
      request->Completed();
      // Checked after every request, so the count must step from 0 to 1 at number 5 and then stay
      // there.
      EXPECT_EQ(early_traces().size(), number < 5 ? 0u : 1u) << number;
    }
    const std::vector<std::string> names = early_traces();
    ASSERT_EQ(names.size(), 1u);
    // The name carries the request number as 005 and the serving thread's id in hexadecimal, so it
    // has to be built inside this thread.
    EXPECT_EQ(names[0], GStr::Format("early_error_20261210_194510_005_%lX.err", platform::CurrentThreadId()).str());
  }).join();
}

}  // namespace
