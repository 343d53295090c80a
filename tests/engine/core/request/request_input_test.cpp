// The request's input through the request object: its application
// parameters reach the limits, its query reaches the "input" scope, and its
// method and content type choose the asynchronous reading.
#include <gtest/gtest.h>

#include <memory>

#include "engine/values/scopes/gscope.h"
#include "tests/engine/core/request/request_test_fixture.h"
#include "tests/fakes/raised_error.h"

namespace {

// Feeds input to a GHttpRequest on a started application and checks what the request makes of it.
// StartWith sets the application parameters first, an EcbTestHost then supplies method, path,
// query and body, and the request is built on that host and ended with Completed. Refusals come as
// raised errors, which CatchRaised turns into objects whose codes can be compared.
class PostInputThroughRequest : public RequestTest {};

TEST_F(PostInputThroughRequest, ParseQueryFillsTheInputScope) {
  StartWith();
  EcbTestHost host("GET", "/a.zml", "a=1&b&c=x%20y");
  refptr<GHttpRequest> request = NewRequest(host);
  refptr<GScope> input = new GScope("input");
  request->PushScope(input.get());
  // Three parameters are counted: "b" has no '=' but still counts, with an empty value, and "%20"
  // is decoded to a space.
  EXPECT_EQ(request->ParseQuery(input.get(), request->GetQuery()), 3);
  EXPECT_STREQ(request->GetVariable("input::a", 1)->GetString(), "1");
  EXPECT_STREQ(request->GetVariable("input::b", 1)->GetString(), "");
  EXPECT_STREQ(request->GetVariable("input::c", 1)->GetString(), "x y");
  request->PopScope();
  request->Completed();
}

TEST_F(PostInputThroughRequest, ApplicationParametersSetTheLimits) {
  StartWith({{"max_post_data", "1k"}});
  const struct {
    int64_t total;
    const char* code;
  } cases[] = {{1025, "W005"}, {1024, "W006"}};
  // "1k" means 1024. A total of 1025 is refused as too large with W005; 1024 just passes that
  // check and fails with W006 instead, since the host has only the one byte "x" to give.
  for (const auto& c : cases) {
    EcbTestHost host("POST", "/a.zml");
    host.SetBody("x", {}, c.total);
    refptr<GHttpRequest> request = NewRequest(host);
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { request->GetPostData(false); });
    ASSERT_NE(raised, nullptr) << c.total;
    EXPECT_EQ(raised->GetError()->GetCode(), c.code) << c.total;
    request->Completed();
  }
}

TEST_F(PostInputThroughRequest, UrlencodedLimitZeroCounts) {
  // Zero is a real limit here and does not mean "unlimited", so even the 3 bytes of "a=1" raise
  // W036.
  StartWith({{"max_post_urlencoded_data", "0"}});
  EcbTestHost host("POST", "/a.zml");
  host.SetBody("a=1");
  refptr<GHttpRequest> request = NewRequest(host);
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { request->ReadPostData(true); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "W036");
  EXPECT_EQ(RaisedAttr(*raised, "limit"), "0");
  request->Completed();
}

TEST_F(PostInputThroughRequest, PostIsReadFieldByField) {
  StartWith();
  EcbTestHost host("POST", "/upload.zml");
  host.SetContentType("multipart/form-data; boundary=b");
  const std::string head = "--b\r\nContent-Disposition: form-data; name=f; filename=a.txt\r\n\r\n";
  const std::string rest = "hello\r\n--b--\r\n";
  host.SetBody(head, {{rest}});
  refptr<GHttpRequest> request = NewRequest(host);
  request->HandleAsyncPostData();
  EXPECT_EQ(request->GetPostDataLength(), head.size() + rest.size());
  // The length is the announced total of both pieces. Choosing the asynchronous reading fetches
  // nothing from the host yet.
  EXPECT_EQ(host.ReadCalls(), 0);
  ZenItem description;
  ASSERT_TRUE(request->AsyncReadNextPart(description));
  EXPECT_STREQ(description.FindMember("filename")->GetString(), "a.txt");
  ZenItem value;
  ASSERT_EQ(request->AsyncReadNextValue(value, 100, 100, 1000), AsyncFormReader::ValueRead::kPiece);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.GetBinaryData()), value.GetBinaryLength()), "hello");
  // Once the body is being read in parts it can no longer be had whole, so GetPostData raises
  // W032.
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { request->GetPostData(false); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "W032");
  request->Completed();
}

TEST_F(PostInputThroughRequest, GetLeavesTheBodyToBeReadWhole) {
  StartWith();
  EcbTestHost host("GET", "/a.zml");
  host.SetContentType("application/x-www-form-urlencoded");
  host.SetBody("a=1", {{"&b=2"}});
  refptr<GHttpRequest> request = NewRequest(host);
  request->HandleAsyncPostData();
  ZenItem description;
  // A GET does not switch to asynchronous reading, so there is no part to hand out, and the body
  // stays available whole, joined from its two pieces.
  EXPECT_FALSE(request->AsyncReadNextPart(description));
  EXPECT_STREQ(request->GetPostData(true), "a=1&b=2");
  request->Completed();
}

}  // namespace
