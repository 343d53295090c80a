/*
 * Tests PostInput reading a request body as a whole, with a scripted host that supplies part of it
 * in the control block and the rest through ReadClient. They compare the assembled bytes and read
 * counts for different splits, then check the size limits, short bodies, bodies of unknown length
 * and slow senders by the error code raised. The last group passes in a ClientWait that records
 * when the request's place is lent out around the reads, and what happens when it does not come
 * back.
 */
#include "engine/core/request_input/post_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/core/request_input/post_input_fixture.h"
#include "tests/fakes/ecb_test_host.h"
#include "tests/fakes/raised_error.h"

namespace {

// Multiplying by 7 alone would repeat every 256 bytes. The i / 251 term shifts the pattern, so
// byte 0 is 0 and byte 256 is 1, and a misplaced chunk shows up in the comparison.
std::string Pattern(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// The body cut into `available` and ReadClient steps of `step` bytes.
void SetBodyInPieces(EcbTestHost& host, const std::string& body, size_t available, size_t step) {
  // Nothing is scripted when the whole body is available, so any attempt to read would show in the
  // read count.
  std::vector<EcbTestHost::ReadStep> script;
  for (size_t at = available; at < body.size(); at += step) script.push_back({body.substr(at, step)});
  host.SetBody(body.substr(0, available), script);
}

TEST(PostInputSync, BodyReadsTheSameWholeOrInPieces) {
  const std::string body = Pattern(100000);
  // The counts follow from reads of at most 32768 bytes. Steps of 40000 take two reads each, 32768
  // and 7232, and the final 20000 takes one, which makes 5. With 48000 available, the other 52000
  // in steps of 4096 need 13.
  const struct {
    size_t available;
    size_t step;
    int reads;
  } layouts[] = {{100000, 1, 0}, {0, 100000, 4}, {1000, 99000, 4}, {48000, 4096, 13},
                 {1, 32768, 4},  {0, 40000, 5},  {99999, 1, 1}};
  for (const auto& layout : layouts) {
    EcbTestHost host("POST", "/f.zml");
    SetBodyInPieces(host, body, layout.available, layout.step);
    PostInput input(host.ecb(), Params({}));
    const char* data = input.GetPostData(false);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(input.GetPostDataLength(), body.size());
    // Compared by length because the pattern contains zero bytes. The next check requires a
    // terminating NUL just past the body, so callers can use it as a C string.
    EXPECT_EQ(std::string(data, body.size()), body) << layout.available << "+" << layout.step;
    EXPECT_EQ(data[body.size()], '\0');
    EXPECT_EQ(host.ReadCalls(), layout.reads) << layout.available << "+" << layout.step;
  }
}

TEST(PostInputSync, ReadsOnceAndNothingForAnEmptyBody) {
  EcbTestHost host("POST", "/f.zml");
  host.SetBody("a=1", {{"&b=2"}});
  PostInput input(host.ecb(), Params({}));
  EXPECT_STREQ(input.GetPostData(true), "a=1&b=2");
  // The second call must return the stored body; the count below proves that the client was not
  // read again.
  EXPECT_STREQ(input.GetPostData(true), "a=1&b=2");
  EXPECT_EQ(host.ReadCalls(), 1);

  EcbTestHost empty("POST", "/f.zml");
  PostInput nothing(empty.ecb(), Params({}));
  // An empty body gives a null pointer, not an empty string, and so does an input without a
  // control block.
  EXPECT_EQ(nothing.GetPostData(false), nullptr);
  EXPECT_EQ(nothing.GetPostDataLength(), 0u);

  PostInput without_host(nullptr, Params({}));
  EXPECT_EQ(without_host.GetPostData(false), nullptr);
}

struct LimitCase {
  const char* what;
  std::map<std::string, std::string> params;
  bool urlencoded;
  size_t available;  // of the announced total; the rest is never sent
  int64_t total;
  const char* code;  // what reading raises: the limit, or W006 once past it
  const char* bytes;
  const char* limit;
};

TEST(PostInputSync, LimitsRaiseTheirErrors) {
  // Limits are inclusive: 65536 passes and 65537 raises. "20m" is 20 * 1048576 = 20971520. A
  // max_post_data of 0 means the default, while 0 for url-encoded data really allows nothing. The
  // "1k" pair shows that max_post_data applies only while something is left to read: 2000 bytes
  // already in the block pass.
  const LimitCase cases[] = {
      {"65536 url-encoded bytes pass", {}, true, 65536, 65536, nullptr, "", ""},
      {"65537 url-encoded bytes", {}, true, 65537, 65537, "W036", "65537", "65536"},
      {"url-encoded limit 0 counts", {{"max_post_urlencoded_data", "0"}}, true, 1, 1, "W036", "1", "0"},
      {"url-encoded limit raised", {{"max_post_urlencoded_data", "100000"}}, true, 70000, 70000, nullptr, "", ""},
      {"20m allows 20971520", {{"max_post_data", "20m"}}, false, 10, 20971520, "W006", "", ""},
      {"20m stops 20971521", {{"max_post_data", "20m"}}, false, 10, 20971521, "W005", "20971521", "20971520"},
      {"4g wraps to the default", {{"max_post_data", "4g"}}, false, 10, 10485761, "W005", "10485761", "10485760"},
      {"4g default allows 10485760", {{"max_post_data", "4g"}}, false, 10, 10485760, "W006", "", ""},
      {"x gives the default", {{"max_post_data", "x"}}, false, 10, 10485761, "W005", "10485761", "10485760"},
      {"0 gives the default", {{"max_post_data", "0"}}, false, 10, 10485761, "W005", "10485761", "10485760"},
      {"1k stops a body still to read", {{"max_post_data", "1k"}}, false, 10, 1025, "W005", "1025", "1024"},
      {"1k passes a body delivered whole", {{"max_post_data", "1k"}}, false, 2000, 2000, nullptr, "", ""},
  };
  for (const LimitCase& c : cases) {
    EcbTestHost host("POST", "/f.zml");
    host.SetBody(std::string(c.available, 'a'), {}, c.total);
    PostInput input(host.ecb(), Params(c.params));
    // No reads are scripted, so a body that gets past the limit but was announced longer than its
    // block ends in W006. That tells "allowed" from "refused" without sending megabytes.
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { input.ReadPostData(c.urlencoded); });
    if (c.code == nullptr) {
      EXPECT_EQ(raised, nullptr) << c.what;
      EXPECT_EQ(input.GetPostDataLength(), c.available) << c.what;
      continue;
    }
    ASSERT_NE(raised, nullptr) << c.what;
    EXPECT_EQ(raised->GetError()->GetCode(), c.code) << c.what;
    // An empty string means that the case ends in W006, which is not checked for a limit here.
    if (*c.bytes) {
      EXPECT_EQ(RaisedAttr(*raised, "bytes"), c.bytes) << c.what;
      EXPECT_EQ(RaisedAttr(*raised, "limit"), c.limit) << c.what;
    }
  }
}

// The client's fault: answered 400, or 408 when the body did not come in
// the host's time.
TEST(PostInputSync, ShortBodyRaisesLengthMismatch) {
  // The block holds 10 bytes, so one read of 5 gives 15. In the last case the time-out comes first
  // and the 5 bytes behind it are not fetched, leaving 10.
  const struct {
    std::vector<EcbTestHost::ReadStep> script;
    const char* got;
    const char* status;
  } cases[] = {
      {{{"12345"}}, "15", "400 Bad Request"},                                // the client stopped early
      {{{"12345"}, EcbTestHost::Failure(10054)}, "15", "400 Bad Request"},   // the client went away
      {{EcbTestHost::Failure(10060), {"12345"}}, "10", "408 Request Timeout"},  // a time-out ends a whole read too
  };
  for (const auto& c : cases) {
    EcbTestHost host("POST", "/f.zml");
    host.SetBody("0123456789", c.script, 100);
    PostInput input(host.ecb(), Params({}));
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { input.GetPostData(false); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetError()->GetCode(), "W006");
    EXPECT_EQ(RaisedAttr(*raised, "got"), c.got);
    EXPECT_EQ(RaisedAttr(*raised, "expected"), "100");
    // The status is found only on the HTTP kind of error, so the cast also proves that the client
    // gets a proper answer.
    const auto* http = dynamic_cast<const GHttpExc*>(raised.get());
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(http->GetStatus(), c.status);
  }
}

TEST(PostInputSync, BodyOfUnknownLengthIsReadToItsEnd) {
  EcbTestHost host("POST", "/f.zml");
  host.SetBody("abc", {{"defg"}, {"hi"}}, PostInput::kUnknownLength);
  PostInput input(host.ecb(), Params({}));
  EXPECT_STREQ(input.GetPostData(false), "abcdefghi");
  EXPECT_EQ(input.GetPostDataLength(), 9u);

  EcbTestHost too_long("POST", "/f.zml");
  // No total is announced, so the limit has to be applied to what arrives: 2 + 40000 bytes still
  // fit in 65536, and the second piece takes the body to 80002.
  too_long.SetBody("a=", {{std::string(40000, 'x')}, {std::string(40000, 'y')}}, PostInput::kUnknownLength);
  PostInput limited(too_long.ecb(), Params({}));
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { limited.GetPostData(true); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "W036");

  EcbTestHost broken("POST", "/f.zml");
  // Without an announced length a failed read must not pass for the end of the body, or "abc"
  // would be accepted as complete.
  broken.SetBody("abc", {EcbTestHost::Failure(10054)}, PostInput::kUnknownLength);
  PostInput cut(broken.ecb(), Params({}));
  raised = CatchRaised([&] { cut.GetPostData(false); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "W006");
}

// A sender of `per_second` bytes a second: one piece a second.
std::unique_ptr<GFatalExc> ReadFromSenderAt(size_t per_second, int seconds, uint32_t* got = nullptr) {
  FakeClock clock;
  ScopedClock use(clock);
  EcbTestHost host("POST", "/f.zml");
  SetBodyInPieces(host, std::string(per_second * seconds, 'z'), 0, per_second);
  // Each read moves the clock on by a full second, so one piece per read gives exactly the
  // requested rate.
  ClockedReads slow(host.ecb(), clock, 1000);
  PostInput input(host.ecb(), Params({}));
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { input.ReadPostData(false); });
  // Taken after the error was caught, so the byte count is available for a body that was stopped
  // midway.
  if (got) *got = input.GetBytesRead();
  return raised;
}

TEST(PostInputSync, SlowSenderIsStoppedAfterTenSeconds) {
  uint32_t got = 0;
  std::unique_ptr<GFatalExc> raised = ReadFromSenderAt(400, 60, &got);
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "W035");
  // The sender gets past the tenth second and is stopped at the eleventh read, 11 * 400 = 4400
  // bytes out of 400 * 60 = 24000. At 600 bytes a second the whole body goes through.
  EXPECT_EQ(got, 11u * 400);
  EXPECT_EQ(RaisedAttr(*raised, "got"), "4400");
  EXPECT_EQ(RaisedAttr(*raised, "expected"), "24000");
  EXPECT_EQ(ReadFromSenderAt(600, 60), nullptr);
}

}  // namespace

namespace {

// Records when the request's place is lent out and taken back, by the
// number of reads from the client done by then.
class RecordingWait final : public ClientWait {
 public:
  // The second argument is the answer BackFromClient will give; false plays a server that has no
  // place left for the request.
  RecordingWait(EcbTestHost& host, bool comes_back) : host_(host), comes_back_(comes_back) {}
  void LeaveForClient() override { events += "leave@" + std::to_string(host_.ReadCalls()) + " "; }
  bool BackFromClient() override {
    events += "back@" + std::to_string(host_.ReadCalls()) + " ";
    return comes_back_;
  }
  std::string events;

 private:
  EcbTestHost& host_;
  bool comes_back_;
};

// Every read that may wait for the client runs with the request's place
// lent out; a body the host delivered whole lends nothing.
TEST(PostInputClientWait, ReadsFromTheClientRunWithThePlaceLentOut) {
  // One lending covers all reads of a body, not one for each. An unknown length needs a third read
  // to find the end, and the short body a second one that brings nothing. The place is taken back
  // even when W006 is raised.
  const struct {
    const char* what;
    std::vector<EcbTestHost::ReadStep> script;
    int64_t total;
    bool async;
    const char* events;
  } cases[] = {
      {"delivered whole", {}, -1, false, ""},
      {"read in pieces", {{"cd"}, {"ef"}}, -1, false, "leave@0 back@2 "},
      {"of unknown length", {{"cd"}, {"ef"}}, PostInput::kUnknownLength, false, "leave@0 back@3 "},
      {"short, raising W006", {{"cd"}}, 100, false, "leave@0 back@2 "},
      {"one asynchronous round", {{"cd"}}, 4, true, "leave@0 back@1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EcbTestHost host("POST", "/f.zml");
    host.SetContentType("application/x-www-form-urlencoded");
    host.SetBody("ab", c.script, c.total);
    // Declared ahead of the input, which is given its address and must not outlive it.
    RecordingWait wait(host, true);
    PostInput input(host.ecb(), Params({}), &wait);
    if (c.async) {
      input.HandleAsyncPostData("POST");
      EXPECT_TRUE(input.ReadAsyncPostData());
    } else {
      // The short body raises here. The error is dropped because only the recorded events matter.
      CatchRaised([&] { input.GetPostData(false); });
    }
    EXPECT_EQ(wait.events, c.events);
  }
}

TEST(PostInputClientWait, APlaceThatDoesNotComeBackAnswersServerBusy) {
  EcbTestHost host("POST", "/f.zml");
  host.SetBody("ab", {{"cd"}});
  RecordingWait wait(host, false);
  PostInput input(host.ecb(), Params({}), &wait);
  // The single read completes the body, yet the request must still be refused, because it no
  // longer has a place to run in.
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { input.GetPostData(false); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "W002");
  const auto* http = dynamic_cast<const GHttpExc*>(raised.get());
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->GetStatus(), "503 Server busy");
  EXPECT_EQ(wait.events, "leave@0 back@1 ");
}

}  // namespace
