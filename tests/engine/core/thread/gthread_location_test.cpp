/*
 * Checks how a thread describes where it is in the page code. The current location comes from the
 * first source that has one, and PushLocation saves it as a frame that PopLocation restores.
 * GetLocation(true) appends the saved frames, innermost first, down to a frame with the stop flag.
 * Further tests read the location from a second thread, from the error state and from the trace.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>

#include "tests/engine/core/thread/thread_test_fixture.h"

namespace {

using GThreadLocationTest = ThreadTest;

class TestPagePart : public PagePartView {
 public:
  explicit TestPagePart(const char* model) : model_(model) {}
  GStr GetModelName() const override { return model_; }
  void ThrowTagSyntaxError(const GStr&) override {}  // no tag

 private:
  GStr model_;
};

TEST_F(GThreadLocationTest, TheCurrentLocationComesFromTheFirstSourceThatHasOne) {
  // Each row switches off the strongest source of the row before it, so the order of precedence
  // can be read downwards: explicit text, expand call, eval call, page part, the request's page,
  // nothing. The 7 is the thread's own line, the 12 the request's.
  const struct {
    const char* text;
    bool expand_call;
    bool eval_call;
    bool page_part;
    const char* page_file;
    const char* location;
  } cases[] = {
      {"explicit", true, true, true, "/a.zml", "explicit"},
      {"", true, true, true, "/a.zml", "line 7 of expand-call"},
      {"", false, true, true, "/a.zml", "line 7 of eval-call"},
      {"", false, false, true, "/a.zml", "/model.zml:7"},
      {"", false, false, false, "/a.zml", "/a.zml:12"},
      {"", false, false, false, "", ""},
  };
  TestPagePart part("/model.zml");
  refptr<FakeThreadRequest> request = new FakeThreadRequest("/a.zml");
  request->page_line = 12;
  app_.next_request = request;
  auto thread = NewThread();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    request->page_file = c.page_file;
    // The checks run inside the request, because the page file of the last source belongs to the
    // request being served.
    request->main = [&] {
      thread->SetLocationText(c.text);
      thread->SetLine(7);
      thread->SetExpandCall(c.expand_call);
      thread->SetEvalCall(c.eval_call);
      thread->SetPagePart(c.page_part ? &part : nullptr);
      EXPECT_EQ(thread->GetLocation(false).str(), c.location);
      // No frame has been pushed, so asking for the chain adds nothing.
      EXPECT_EQ(thread->GetLocation(true).str(), c.location);
      return HSE_STATUS_SUCCESS;
    };
    EXTENSION_CONTROL_BLOCK ecb{};
    thread->RunRequest(&ecb);
  }
}

TEST_F(GThreadLocationTest, PushesSaveTheLocationAndTheChainStopsAtAStopFrame) {
  auto thread = NewThread();
  thread->SetLocationText("/lib.zml:3");
  ASSERT_TRUE(thread->PushLocation("from zinclude call at ", nullptr, true));
  // A push resets the line, so the line of the caller cannot be taken for one of the callee.
  EXPECT_EQ(thread->GetLine(), -1);
  thread->SetLocationText("/page.zml:10");
  ASSERT_TRUE(thread->PushLocation("from template call at ", nullptr, false));
  thread->SetLocationText("/tag.zml:2");

  EXPECT_EQ(thread->GetLocation(false).str(), "/tag.zml:2");
  EXPECT_EQ(thread->GetLocation(true).str(),
            "/tag.zml:2\nfrom template call at /page.zml:10\nfrom zinclude call at /lib.zml:3");

  // A frame with the stop flag ends the chain, whatever lies below it.
  ASSERT_TRUE(thread->PushLocation("at ", "macro m", true));
  ASSERT_TRUE(thread->PushLocation("from call at ", "caller", false));
  EXPECT_EQ(thread->GetLocation(true).str(), "/tag.zml:2\nfrom call at caller\nat macro m");
}

TEST_F(GThreadLocationTest, APushWithoutLocationPushesNothing) {
  auto thread = NewThread();
  // The thread has no location yet, so there is nothing to save. The false result tells the caller
  // that no pop is due; an additional pop would remove a frame belonging to someone else.
  EXPECT_FALSE(thread->PushLocation("at ", nullptr, false));
  EXPECT_FALSE(thread->PushLocation("at ", "", false));
  thread->SetLocationText("/a.zml:1");
  EXPECT_EQ(thread->GetLocation(true).str(), "/a.zml:1");
}

TEST_F(GThreadLocationTest, APopRestoresThePagePart) {
  TestPagePart page("/page.zml"), tag("/tag.zml");
  auto thread = NewThread();
  thread->SetPagePart(&page);
  thread->SetLine(3);
  ASSERT_TRUE(thread->PushLocation("from template call at ", nullptr, false));
  thread->SetPagePart(&tag);
  thread->SetLine(8);
  EXPECT_EQ(thread->GetLocation(true).str(), "/tag.zml:8\nfrom template call at /page.zml:3");
  thread->PopLocation();
  EXPECT_EQ(thread->GetPagePart(), &page);
  EXPECT_EQ(thread->GetLocation(false).str(), "/page.zml:3");
}

TEST_F(GThreadLocationTest, SettingThePartTheThreadHasSetsTheLineAlone) {
  TestPagePart page("/page.zml"), tag("/tag.zml");
  auto thread = NewThread();
  thread->SetPagePart(&page, 3);
  thread->SetPagePart(&page, 9);
  EXPECT_EQ(thread->GetLocation(false).str(), "/page.zml:9");
  // Without a line argument the line is kept, even when the part changes: the 9 set for page shows
  // up again below as /tag.zml:9.
  thread->SetPagePart(&page);
  EXPECT_EQ(thread->GetLocation(false).str(), "/page.zml:9");
  thread->SetPagePart(&tag);
  EXPECT_EQ(thread->GetLocation(false).str(), "/tag.zml:9");
  thread->SetPagePart(nullptr, 4);
  EXPECT_EQ(thread->GetPagePart(), nullptr);
  EXPECT_EQ(thread->GetLine(), 4);
}

TEST_F(GThreadLocationTest, APopRestoresTheLineAndTheCallFlags) {
  auto thread = NewThread();
  thread->SetLine(42);
  thread->SetExpandCall(true);
  ASSERT_TRUE(thread->PushLocation("from expand at ", nullptr, false));
  // Changes the line and both flags after the push, so each of them has to come from the frame
  // when it is popped.
  thread->SetLine(5);
  thread->SetExpandCall(false);
  thread->SetEvalCall(true);
  EXPECT_EQ(thread->GetLocation(true).str(), "line 5 of eval-call\nfrom expand at line 42 of expand-call");

  thread->PopLocation();
  EXPECT_EQ(thread->GetLine(), 42);
  EXPECT_EQ(thread->GetLocation(true).str(), "line 42 of expand-call");
  thread->PopLocation();  // nothing left: no change
  EXPECT_EQ(thread->GetLocation(true).str(), "line 42 of expand-call");
}

// The thread served sets its line without the lock; another thread asking
// where it is gets a whole location all the same.
TEST_F(GThreadLocationTest, AnotherThreadReadsWholeLocationsWhileTheLinesChange) {
  TestPagePart page("/page.zml"), tag("/tag.zml");
  auto thread = NewThread();
  thread->SetPagePart(&page, 1);
  std::atomic<bool> done{false};
  std::string malformed;
  std::thread reader([&] {
    // Describes a whole location: a page or tag line with at most one frame below it. The minus
    // sign is allowed because the reader may look just after a push, when the line is -1.
    const std::regex whole(R"(/(page|tag)\.zml:-?\d+(\nfrom call at /page\.zml:\d+)?)");
    while (!done.load() && malformed.empty()) {
      const std::string location = thread->GetLocation(true).str();
      // Only the reader writes malformed, and the main thread looks at it after the join, so the
      // string needs no lock.
      if (!std::regex_match(location, whole)) malformed = location;
    }
  });
  for (int i = 1; i <= 5000; ++i) {
    thread->SetLine(i % 100 + 1);
    if (i % 10 != 0) continue;
    if (!thread->PushLocation("from call at ", nullptr, false)) {
      // An ASSERT would return from the test with the reader still joinable, and destroying such a
      // std::thread ends the program. Breaking out still reaches the join.
      ADD_FAILURE() << "nothing pushed at " << i;
      break;
    }
    thread->SetPagePart(&tag, 5);
    thread->AddLine(2);
    thread->PopLocation();
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(malformed, "");
  // The last round has i = 5000, and 5000 % 100 + 1 is 1.
  EXPECT_EQ(thread->GetLocation(true).str(), "/page.zml:1");
}

TEST_F(GThreadLocationTest, APushIsTracedAndTheErrorStateReportsTheChain) {
  auto thread = NewThread(kTraceScopes | kTraceLines);
  {
    GTraceModule scope(thread->GetTracer(), "Page::Run");
    thread->SetLocationText("/a.zml:4");
    // The push writes the location it saves to the trace. The later change to /b.zml:1 is not
    // traced, so a single line is expected.
    thread->PushLocation("from template call at ", nullptr, false);
    thread->SetLocationText("/b.zml:1");
    EXPECT_EQ(thread->GetErrorState().GetLocation(true).str(), "/b.zml:1\nfrom template call at /a.zml:4");
    EXPECT_EQ(thread->GetErrorState().GetLocation(false).str(), "/b.zml:1");
  }
  EXPECT_EQ(FinishedTrace(), "+Page::Run\n Current location is /a.zml:4\n-Page::Run\n");
}

}  // namespace
