// Page models run by a request through the test host: the action runs the
// model of a page file instead of a tree of its own.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tests/engine/pages/page_model_fixture.h"

namespace {

// Where a request stops inside a page until the test opens it.
class Gate {
 public:
  // Waiting releases the mutex, so AwaitEntered and Open can go on while the request is held. The
  // flags are never reset: after Open, a further Pass returns at once.
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // Returns at once if the request has already arrived, so it does not matter which thread gets
  // there first.
  void AwaitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return entered_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    // notify_all, since both kinds of waiter share this one condition variable.
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

// "zgate": its request passes the test's gate before the body generates.
class GateTag : public TagClass<GateTag, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZGate", &ZTag::kSchema, {}};
  using TagClass::TagClass;
  void GenerateOutput(GHttpRequest& request) override {
    gate->Pass();
    ZTag::GenerateOutput(request);
  }
  // Static because the tag objects are made through MakeTag, where a test cannot hand over its
  // gate. Not owned: it must point to a living Gate before a page with a zgate runs.
  static inline Gate* gate = nullptr;
};

class PageModelRun : public PageModelRoadTest {
 protected:
  // Registered before a test writes or runs its page, so that "zgate" is known when the page is
  // parsed.
  PageModelRun() {
    static constexpr TagEntry kTestTags[] = {{"zgate", MakeTag<GateTag>}};
    RegisterTagFamily(kTestTags);
  }
};

TEST_F(PageModelRun, ARequestRunsThePagesVariant) {
  SetVariable("x", "world");
  WritePage("hello.zml", "Hello <ztag>${x}</ztag>!<zcomment not shown>");
  EXPECT_EQ(RunPage("/hello.zml").body, "Hello world!");
  EXPECT_EQ(RunPage("/hello.zml").body, "Hello world!");
  EXPECT_EQ(raised_, "");
}

TEST_F(PageModelRun, AMissingPageRaisesItsStoredH015) {
  RunPage("/none.zml");
  EXPECT_EQ(raised_, "H015");
}

TEST_F(PageModelRun, AnErrorInAnAttributeReachesTheRequest) {
  WritePage("bad.zml", "a<zcapture ignore_client_disconnect=\"$x\">b</zcapture>");
  RunPage("/bad.zml");
  EXPECT_EQ(raised_, "S006");
}

TEST_F(PageModelRun, OnlyAPageRunOnItsOwnSwitchesEntityTagsOnWhenItsOptionIsSet) {
  WritePage("tagged.zml", "body");
  WritePage("plain.zml", "body");
  // Set on the cached model's master, which the later runs of the page use; plain.zml keeps the
  // default.
  GPageModel::Find(GStr("/tagged.zml"), nullptr)->GetMaster()->etags = true;
  struct Case {
    const char* page;
    bool included;
    bool etag;
  } const cases[] = {
      {"/tagged.zml", false, true},
      {"/tagged.zml", true, false},
      {"/plain.zml", false, false},
  };
  for (const Case& c : cases) {
    // A new host for each case, so the headers read below belong to this run alone.
    EcbTestHost host("GET", "/t.zml");
    EXPECT_EQ(RunPage(c.page, &host, c.included).body, "body");
    ASSERT_FALSE(host.HeaderSends().empty());
    const bool has_etag = host.HeaderSends().back().headers.find("ETag: ") != std::string::npos;
    EXPECT_EQ(has_etag, c.etag) << c.page << (c.included ? " included" : "");
  }
}

TEST_F(PageModelRun, ARequestRunningAChangedPageFinishesOnItsTreeAndLaterOnesGetTheNewOne) {
  Gate gate;
  GateTag::gate = &gate;
  WritePage("p.zml", "old <zgate>page</zgate>");
  // Both requests run the page through one action; only the first passes the gate.
  std::mutex raised_lock;
  std::vector<std::string> raised;
  // Both requests call this hook, on two threads. The lock is taken only after Run returns; held
  // across it, the request waiting at the gate would block the later one for good.
  action().before = [&](GHttpRequest& request) {
    const std::string code = RaisedCode([&] { GPageModel::Find(GStr("/p.zml"), nullptr)->Run(request, false); });
    std::lock_guard<std::mutex> guard(raised_lock);
    raised.push_back(code);
  };
  // An empty tree, so the body comes from the page run in the hook.
  action().tree = empty_.get();

  Answer first;
  std::thread running([&] { first = Request(); });
  // The first request is now inside the old tree; rewriting the page earlier could let it start on
  // the new one.
  gate.AwaitEntered();
  WritePage("p.zml", "new page");
  cache_.SetDirty("/p.zml");
  // Completes while the first request is still held, as the new page has no zgate.
  const Answer later = Request();
  // Must come before join, which would otherwise wait forever; `first` is read only after the
  // join.
  gate.Open();
  running.join();

  EXPECT_EQ(later.body, "new page");
  EXPECT_EQ(first.body, "old page");
  EXPECT_EQ(raised, (std::vector<std::string>{"", ""}));
}

}  // namespace
