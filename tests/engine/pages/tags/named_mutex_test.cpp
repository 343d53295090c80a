// zmonitor and its GCMutex with requests on several threads: exclusion and
// sharing by mode, time-outs and overloads that name the holder, the holder
// cleared on every path, re-entry, and the object's page.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/pages/tags/monitor/gcmutex.h"
#include "engine/pages/tags/monitor/monitor_tags.h"
#include "tests/engine/pages/tags/concurrent_page_fixture.h"

namespace {

// Serves pages with zmonitor blocks and checks who can be inside together, what a request that
// gives up learns about the holder, and that the lock is free again afterwards. A test sets a hook
// under a name, and a zsync tag with that name runs it at its place in the page, so the test's own
// code executes while the lock is held. Gates stop requests at such a place until the test or
// another request opens them. HeldMutex uses this to keep one request inside the block "held"
// while the test body runs.
constexpr int kThreads = 8;

// The hooks run on the serving threads and share these members, which is why the counters are
// atomic.
class NamedMutex : public ConcurrentPageTest {
 protected:
  // The most requests that were inside the block at once.
  void CountInside() {
    Hook("enter") = [this](GHttpRequest&) {
      const int now = ++inside_;
      int seen = most_.load();
      // A failed exchange loads the current maximum into seen, so the loop retries only while this
      // thread's count is still larger. With now at 2 and another thread having just stored 3, the
      // exchange fails, seen becomes 3 and the loop ends without lowering the maximum.
      while (now > seen && !most_.compare_exchange_weak(seen, now)) {
      }
    };
    // Pages must run "enter" and "leave" as a pair inside the same block, or inside_ stays too
    // high and later requests seem to overlap.
    Hook("leave") = [this](GHttpRequest&) { --inside_; };
  }

  // <zsync at="meet"> passes only once two requests are there at once.
  void MeetInPairs(const char* failure) {
    Hook("meet") = [this, failure](GHttpRequest&) {
      // Only the second arrival opens the gate, so a lock that admits one request at a time leaves
      // the first one stuck there. met_ is not reset, which makes this good for one pair per test.
      if (++met_ == 2) both_.Open();
      EXPECT_TRUE(both_.Pass()) << failure;
    };
  }

  std::atomic<int> inside_{0};
  std::atomic<int> most_{0};
  Gate both_;
  std::atomic<int> met_{0};
};

TEST_F(NamedMutex, ACounterChangedInsideTheMutexEndsExact) {
  constexpr int kRounds = 50;
  int counter = 0;  // deliberately not atomic: the monitor is the only guard
  Hook("add") = [&](GHttpRequest&) {
    const int seen = counter;
    // Yielding between the read and the write invites a lost update: without exclusion two threads
    // could both read 7 and both write 8.
    std::this_thread::yield();
    counter = seen + 1;
  };
  std::string page;
  // Each request takes and releases the same mutex 50 times, so eight threads must end at exactly
  // 400.
  for (int i = 0; i < kRounds; ++i) page += "<zmonitor name=\"counter\"><zsync at=\"add\"/></zmonitor>";
  WritePage("count.zml", page);
  for (const Served& served : ServeAtOnce("/count.zml", kThreads)) EXPECT_EQ(served.Code(), "");
  EXPECT_EQ(counter, kThreads * kRounds);
}

TEST_F(NamedMutex, AReadlockAdmitsSeveralAndAWritelockOne) {
  MeetInPairs("the second reader never got in");
  WritePage("read.zml", "<zmonitor name=\"rw\" mode=\"readlock\"><zsync at=\"meet\"/>r</zmonitor>");
  for (const Served& served : ServeAtOnce("/read.zml", 2)) EXPECT_EQ(served.body, "r");

  CountInside();
  // The mode is accepted in mixed case. This page uses the same name as the readers, who have
  // finished by now.
  WritePage("write.zml",
            "<zmonitor name=\"rw\" mode=\"WriteLock\"><zsync at=\"enter\"/>w<zsync at=\"leave\"/></zmonitor>");
  for (const Served& served : ServeAtOnce("/write.zml", kThreads)) EXPECT_EQ(served.body, "w");
  // Exactly 1 also shows that the hooks ran, since most_ would otherwise still be 0.
  EXPECT_EQ(most_.load(), 1);
}

// A name stands for two separate locks, one for the mode mutex and one for readlock and writelock.
// Blocks meant to exclude each other must therefore agree on the kind of mode as well as the name.
TEST_F(NamedMutex, TheMutexAndTheWritelockOfOneNameDoNotExcludeEachOther) {
  MeetInPairs("one lock excluded the other");
  WritePage("m.zml", "<zmonitor name=\"one\"><zsync at=\"meet\"/>m</zmonitor>");
  WritePage("w.zml", "<zmonitor name=\"one\" mode=\"writelock\"><zsync at=\"meet\"/>w</zmonitor>");
  // Both requests must be inside their blocks together, so one needs its own thread; served in
  // turn, the first would wait at the gate for a partner that has not started.
  std::thread mutex_side([&] { EXPECT_EQ(Serve("/m.zml").body, "m"); });
  EXPECT_EQ(Serve("/w.zml").body, "w");
  mutex_side.join();
}

// A holder inside "held" until the test lets it go.
class HeldMutex : public NamedMutex {
 protected:
  void SetUp() override {
    Hook("hold") = [this](GHttpRequest&) { EXPECT_TRUE(release_.Pass()); };
    WritePage("hold.zml", "<zmonitor name=\"held\" location=\"the till\"><zsync at=\"hold\"/>h</zmonitor>");
    holder_ = std::thread([this] { EXPECT_EQ(Serve("/hold.zml").body, "h"); });
    // Waits until the holder stands inside its block, so that each test starts with the mutex
    // taken.
    ASSERT_TRUE(release_.AwaitArrivals(1));
  }
  void TearDown() override {
    // The gate must open before the join, because the holder cannot finish while it waits there.
    // GoogleTest calls TearDown even when the assertion in SetUp fails.
    release_.Open();
    holder_.join();
  }

  Gate release_;
  std::thread holder_;
};

TEST_F(HeldMutex, ATimeOutIsZ001NamingTheHolder) {
  WritePage("wait.zml", "a\n<zmonitor name=\"held\" timeout=\"0.5\">never</zmonitor>");
  const Served served = Serve("/wait.zml");
  EXPECT_EQ(served.Code(), "Z001");
  EXPECT_EQ(PageText(served.body), "a\n");
  const struct {
    const char* name;
    const char* value;
  } attributes[] = {
      {"name", "held"},     {"file", "/wait.zml"},       {"line", "2"},
      {"owner", "anonymous"}, {"owner_path", "/hold.zml"}, {"owner_host", "127.0.0.1"},
      {"owner_location", "the till"}, {"waiters", "0"},
  };
  for (const auto& a : attributes) EXPECT_EQ(served.Attr(a.name), a.value) << a.name;
  // Time and duration differ from run to run, so only their presence is checked.
  EXPECT_NE(served.Attr("owner_timestamp"), "(none)");
  EXPECT_NE(served.Attr("owner_duration"), "(none)");
}

TEST_F(HeldMutex, MaxqueueZeroIsAnOverloadWhileHeldAndAnEmptyTimeoutTriesOnce) {
  WritePage("queue.zml", "<zmonitor name=\"held\" maxqueue=\"0\">never</zmonitor>");
  const Served overloaded = Serve("/queue.zml");
  EXPECT_EQ(overloaded.Code(), "Z003");
  EXPECT_EQ(overloaded.Attr("owner"), "anonymous");
  WritePage("once.zml", "<zmonitor name=\"held\" timeout=\"\">never</zmonitor>");
  EXPECT_EQ(Serve("/once.zml").Code(), "Z001");
  // The same limits do no harm when the mutex is free: they matter only if the request would have
  // to wait.
  WritePage("free.zml", "<zmonitor name=\"free\" maxqueue=\"0\" timeout=\"\">free</zmonitor>");
  EXPECT_EQ(Serve("/free.zml").body, "free");
}

TEST_F(HeldMutex, TheDisplayShowsTheWaitersAndTheHolder) {
  EcbTestHost host("GET", "/sysinfo");
  const refptr<GHttpRequest> request = NewRequest(host);
  const std::string page = GCMutex::Find(GStr("held"))->Display(*request).str();
  const size_t data = page.find("\nGCMutex data:\n");
  ASSERT_NE(data, std::string::npos) << page;
  // Searching only from the heading on keeps the part of the page before it from satisfying the
  // checks.
  const std::string block = page.substr(data);
  EXPECT_NE(block.find("\tWaiters:                    0\n"), std::string::npos) << block;
  EXPECT_NE(block.find("\tMutex owner:         anonymous\n"), std::string::npos) << block;
  EXPECT_NE(block.find("\tRequest path:        /hold.zml\n"), std::string::npos) << block;
  EXPECT_NE(block.find("\tClient hostname:     127.0.0.1\n"), std::string::npos) << block;
  EXPECT_NE(block.find("\tLocked since:        "), std::string::npos) << block;
  EXPECT_EQ(block.substr(block.size() - 8), "--END--\n");
}

TEST_F(NamedMutex, AFailingBodyLeavesNoHolderAndTheLockFree) {
  WritePage("fail.zml", "<zmonitor name=\"f\">a<zprobe do=\"raise\"/></zmonitor>");
  EXPECT_EQ(Serve("/fail.zml").Code(), "Z999");
  EXPECT_FALSE(GCMutex::Find(GStr("f"))->HasOwner());
  WritePage("again.zml", "<zmonitor name=\"f\" timeout=\"\">free</zmonitor>");
  // Another thread asks for the lock, because one left behind on this thread might be re-entered
  // here and go unnoticed. The empty timeout turns such a leftover into an error at once.
  std::thread other([&] { EXPECT_EQ(Serve("/again.zml").body, "free"); });
  other.join();
}

TEST_F(NamedMutex, ANestedMutexOfOneNameReentersItsHolder) {
  // With its empty timeout the inner block tries once, so a mutex without re-entry would give an
  // error here, not a deadlock. The "c" shows that the outer block goes on after the inner one has
  // left.
  WritePage("nest.zml", "<zmonitor name=\"n\">a<zmonitor name=\"n\" timeout=\"\">b</zmonitor>c</zmonitor>");
  const Served served = Serve("/nest.zml");
  EXPECT_EQ(served.body, "abc");
  EXPECT_EQ(served.Code(), "");
}

TEST_F(NamedMutex, NamesAndModesThatAreRefused) {
  const struct {
    const char* page;
    const char* errmsg;
  } cases[] = {
      {"<zmonitor name=\"${''}\">x</zmonitor>", "ZMonitor cannot have an empty name!"},
      {"<zmonitor name=\"m\" mode=\"exclusive\">x</zmonitor>",
       "mode='exclusive' is not valid! Must be one of 'mutex', 'readlock' or 'writelock'"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Generate(c.page);
    EXPECT_EQ(outcome.code, "H008") << c.page;
    EXPECT_EQ(outcome.errmsg, c.errmsg) << c.page;
  }
}

TEST(NamedMutexTag, TheDefaultNameIsThePageTheLineAndANumberKeptByCopies) {
  ScopedRealTags tags;
  std::unique_ptr<GPageTree> tree = ParseTemplate("a\n\n<zmonitor>x</zmonitor>");
  const ZMonitor* monitor = FindTag<ZMonitor>(*tree->GetRoot());
  ASSERT_NE(monitor, nullptr);
  const std::string name = monitor->Field(ZMonitor::kName).str();
  const std::string prefix = "/t.zml_3/";
  ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
  const int number = std::stoi(name.substr(prefix.size()));
  EXPECT_GE(number, 0);
  EXPECT_LE(number, 32767);
  GPageTree copy_tree(GStr("/t.zml"), GStr("/app/t.zml"));
  const std::unique_ptr<GPagePart> copy = monitor->Clone(nullptr, copy_tree);
  // The name decides which mutex is used, so a copy that drew a new number would no longer exclude
  // the original.
  EXPECT_EQ(dynamic_cast<const ZMonitor&>(*copy).Field(ZMonitor::kName).str(), name);
}

}  // namespace
