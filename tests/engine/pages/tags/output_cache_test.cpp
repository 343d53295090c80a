// zcache and its GCContent with requests on several threads and an injected
// clock: one run per key while others wait, the expiry rules (age, idle
// time, a changed page, a dirtied dependency), kept variables, output that
// is sent but not kept, the collection, the bound on entries, the object's
// page, and a stress run with the clock, the collection and dependencies
// changing under the requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/pages/tags/cache/cache_tags.h"
#include "engine/pages/tags/cache/gccontent.h"
#include "tests/engine/pages/tags/concurrent_page_fixture.h"
#include "tests/fakes/fake_clock.h"

namespace {

constexpr int kThreads = 8;

int64_t RealNowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class OutputCache : public ConcurrentPageTest {
 protected:
  OutputCache() {
    // Each run of a block's body counts and writes its number.
    Hook("body") = [this](GHttpRequest& request) {
      const std::string text = std::to_string(++runs_);
      request.Write(text.c_str(), static_cast<int>(text.size()));
    };
  }

  void AdvanceSeconds(int seconds) { clock_.AdvanceMs(static_cast<uint64_t>(seconds) * 1000); }
  refptr<GCContent> Content(const char* name) { return GCContent::Find(GStr(name)); }

  // A minute ahead of the real time: page files written now are older than
  // any output made, whatever second the test starts in.
  static constexpr int kClockLeadSeconds = 60;
  FakeClock clock_{RealNowMicros() + kClockLeadSeconds * 1000000LL};
  ScopedClock use_clock_{clock_};
  std::atomic<int> runs_{0};
};

TEST_F(OutputCache, OneKeyRunsItsBodyOnceForEveryRequest) {
  WritePage("one.zml", "a<zcache name=\"one\" key=\"'k'\">[<zsync at=\"body\"/>]</zcache>b");
  for (const Served& served : ServeAtOnce("/one.zml", kThreads)) {
    EXPECT_EQ(served.body, "a[1]b");
    EXPECT_EQ(served.Code(), "");
  }
  EXPECT_EQ(runs_.load(), 1);
  EXPECT_EQ(Content("one")->GetCacheHits(), static_cast<uint64_t>(kThreads - 1));
}

TEST_F(OutputCache, DifferentKeysRunInParallelAndKeepTheirOwnEntries) {
  Gate both;
  std::atomic<int> met{0};
  Hook("meet") = [&](GHttpRequest&) {
    if (++met == 2) both.Open();
    EXPECT_TRUE(both.Pass()) << "one key waited for the other";
  };
  SetVariable("k", "a");
  WritePage("a.zml", "<zcache name=\"keys\" key=\"var::k\"><zsync at=\"meet\"/>A</zcache>");
  WritePage("b.zml", "<zcache name=\"keys\" key=\"b$var::k\"><zsync at=\"meet\"/>B</zcache>");
  std::thread other([&] { EXPECT_EQ(Serve("/a.zml").body, "A"); });
  EXPECT_EQ(Serve("/b.zml").body, "B");
  other.join();
  EXPECT_EQ(Content("keys")->GetEntryCount(), 2u) << "keys 'a' and 'ba'";
}

TEST_F(OutputCache, MaxageAndTtlByTheClock) {
  const struct {
    const char* attributes;
    std::vector<int> steps;  // seconds before each request
    const char* bodies;      // what the requests got, joined
  } cases[] = {
      {"maxage=\"10\"", {0, 5, 5, 1}, "1112"},           // made at 0: kept at 10, old at 11
      {"ttl=\"10\"", {0, 8, 8, 8, 11}, "11112"},         // every use keeps it 10 s more
      {"ttl=\"0\"", {0, 100000}, "11"},                  // no limits at all
      {"maxage=\"-1\" ttl=\"\"", {0, 100000}, "11"},
      {"", {0, 28800, 28801}, "112"},                    // the idle limit of 8 hours
  };
  int page = 0;
  for (const auto& c : cases) {
    runs_ = 0;
    const std::string name = "/age" + std::to_string(++page) + ".zml";
    WritePage(name.substr(1), "<zcache name=\"age" + std::to_string(page) + "\" " + c.attributes +
                                  "><zsync at=\"body\"/></zcache>");
    std::string bodies;
    for (int step : c.steps) {
      AdvanceSeconds(step);
      bodies += Serve(name).body;
    }
    EXPECT_EQ(bodies, c.bodies) << c.attributes;
  }
}

TEST_F(OutputCache, AChangedPageOrADirtiedDependencyRegenerates) {
  const std::string text = "<zcache name=\"dep\" deps=\"category, prices\"><zsync at=\"body\"/></zcache>";
  WritePage("dep.zml", text);
  EXPECT_EQ(Serve("/dep.zml").body + Serve("/dep.zml").body, "11");
  cache_.SetDirty("prices");
  EXPECT_EQ(Serve("/dep.zml").body, "2");
  // The page written again, later than the output was made (at the clock's
  // lead) and before the next request: the model sees the new file at its
  // next look, and the kept block is old.
  WritePage("dep.zml", text);
  std::filesystem::last_write_time(
      environment_.source + "/dep.zml",
      std::filesystem::file_time_type::clock::now() + std::chrono::seconds(kClockLeadSeconds + 5));
  AdvanceSeconds(CachedObject::kFileCheckSeconds + 1);
  EXPECT_EQ(Serve("/dep.zml").body, "3");
  EXPECT_EQ(Serve("/dep.zml").body, "3");
}

TEST_F(OutputCache, AnInnerBlocksChangeExpiresTheBlockAroundIt) {
  Hook("outer") = [](GHttpRequest& request) { request.Write("o", 1); };
  WritePage("nested.zml",
            "<zcache name=\"outer\"><zsync at=\"outer\"/>"
            "<zcache name=\"inner\" deps=\"stock\"><zsync at=\"body\"/></zcache></zcache>");
  EXPECT_EQ(Serve("/nested.zml").body + Serve("/nested.zml").body, "o1o1");
  cache_.SetDirty("stock");
  EXPECT_EQ(Serve("/nested.zml").body, "o2") << "the outer block ran again, and with it the inner one";
}

TEST_F(OutputCache, ANestedBlockOfTheSameNameAndKeyReentersItsEntry) {
  WritePage("same.zml", "<zcache name=\"same\">a<zcache name=\"same\"><zsync at=\"body\"/></zcache>b</zcache>");
  const Served served = Serve("/same.zml");
  EXPECT_EQ(served.body, "a1b");
  EXPECT_EQ(served.Code(), "");
  EXPECT_EQ(Serve("/same.zml").body, "a1b");
}

TEST_F(OutputCache, KeptVariablesAreSetAgainOrDeletedOnAHit) {
  Hook("set") = [](GHttpRequest& request) {
    ZenItem value("made");
    request.SetVariable("var::a", &value, false);
  };
  WritePage("vars.zml",
            "<zcache name=\"vars\" vars=\"var::a var::b\"><zsync at=\"set\"/>x</zcache>"
            "[<zif cond=\"is_set(var::a)\">$var::a</zif>]");
  EXPECT_EQ(PageText(Serve("/vars.zml").body).substr(0, 1), "x");
  SetVariable("a", "changed");
  SetVariable("b", "there");
  Serve("/vars.zml");
  const refptr<ZenItem> a = action().variable_scope->GetVariable("a", 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(std::string(a->GetString()), "made");
  EXPECT_FALSE(action().variable_scope->GetVariable("b", 0)) << "b did not exist when the block was kept";
}

TEST_F(OutputCache, AnErrorOfLevelThreeSendsTheOutputButKeepsNothing) {
  WritePage("err.zml", "<zcache name=\"err\"><zsync at=\"body\"/><zprobe do=\"error3\"/></zcache>");
  EXPECT_EQ(PageText(Serve("/err.zml").body), "1");
  EXPECT_EQ(PageText(Serve("/err.zml").body), "2");
}

TEST_F(OutputCache, TheCollectionDropsExpiredEntriesAndSkipsOneBeingMade) {
  WritePage("gc.zml", "<zcache name=\"gc\" key=\"var::k\" maxage=\"10\"><zsync at=\"body\"/></zcache>");
  for (const char* key : {"a", "b"}) {
    SetVariable("k", key);
    Serve("/gc.zml");
  }
  Gate release;
  Hook("hold") = [&](GHttpRequest&) { EXPECT_TRUE(release.Pass()); };
  WritePage("busy.zml", "<zcache name=\"gc\" key=\"'busy'\"><zsync at=\"hold\"/></zcache>");
  std::thread busy([&] { Serve("/busy.zml"); });
  ASSERT_TRUE(release.AwaitArrivals(1));
  const refptr<GCContent> content = Content("gc");
  EXPECT_EQ(content->GetEntryCount(), 3u);
  cache_.GC();
  EXPECT_EQ(content->GetEntryCount(), 3u) << "nothing expired; the busy one is skipped";
  AdvanceSeconds(11);
  cache_.GC();
  EXPECT_EQ(content->GetEntryCount(), 1u) << "a and b expired; the busy one is skipped";
  release.Open();
  busy.join();
  cache_.GC();
  EXPECT_EQ(content->GetEntryCount(), 1u) << "the busy one now holds fresh output";
}

TEST_F(OutputCache, EntriesBeyondTheBoundDropTheLeastRecentlyUsed) {
  Content("bound")->SetEntryLimit(2);
  WritePage("bound.zml", "<zcache name=\"bound\" key=\"var::k\"><zsync at=\"body\"/></zcache>");
  std::string bodies;
  for (const char* key : {"a", "b", "a", "c", "b", "a"}) {
    SetVariable("k", key);
    AdvanceSeconds(1);
    bodies += Serve("/bound.zml").body;
  }
  // a, b made; a hit; c drops b (a was used later); b made again, dropping
  // a; a made again.
  EXPECT_EQ(bodies, "121345");
  EXPECT_EQ(Content("bound")->GetEntryCount(), 2u);
}

TEST_F(OutputCache, ThePageListsTheEntries) {
  WritePage("shown.zml", "<zcache name=\"shown\" key=\"var::k\" vars=\"var::k\">0123456789</zcache>");
  for (const char* key : {"a", "<long key>"}) {
    SetVariable("k", key);
    Serve("/shown.zml");
  }
  EcbTestHost host("GET", "/sysinfo");
  const std::string page = Content("shown")->Display(*NewRequest(host)).str();
  const size_t data = page.find("\nGCContent data:\n  Hash has 2 entries in ");
  ASSERT_NE(data, std::string::npos) << page;
  const std::string block = page.substr(data);
  EXPECT_TRUE(std::regex_search(block, std::regex("\n    a {16}= +10 bytes output \\+ 1 vars from "
                                                  "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d \\(.+ ago\\)\n")))
      << block;
  EXPECT_NE(block.find("\n    &lt;long key&gt; = "), std::string::npos) << block;
  EXPECT_EQ(block.substr(block.size() - 8), "--END--\n");
}

TEST_F(OutputCache, NamesThatAreRefusedAndTheDefaultName) {
  const Outcome outcome = Generate("<zcache name=\"${''}\">x</zcache>");
  EXPECT_EQ(outcome.code, "H008");
  EXPECT_EQ(outcome.errmsg, "ZCache cannot have an empty name!");
  std::unique_ptr<GPageTree> tree = ParseTemplate("\n<zcache>x</zcache>");
  const ZCache* tag = FindTag<ZCache>(*tree->GetRoot());
  ASSERT_NE(tag, nullptr);
  EXPECT_TRUE(std::regex_match(tag->Field(ZCache::kName).str(), std::regex("/t\\.zml_2/\\d+")))
      << tag->Field(ZCache::kName).str();
}

// Requests of one key while the clock moves past maxage, the collection
// runs and the dependency is dirtied: every answer is one whole version,
// and the body runs at most once per expiry or change.
TEST_F(OutputCache, UnderLoadEveryAnswerIsOneWholeVersion) {
  constexpr int kRequestsPerThread = 40;
  constexpr int kClockSteps = 20;
  constexpr int kDirtyings = 10;
  const std::string filler(6000, 'x');  // more than one block of the buffer
  Hook("version") = [&](GHttpRequest& request) {
    const std::string n = std::to_string(++runs_);
    const std::string text = "[" + n + filler + n + "]";
    request.Write(text.c_str(), static_cast<int>(text.size()));
  };
  WritePage("load.zml", "<zcache name=\"load\" maxage=\"1\" deps=\"stock\"><zsync at=\"version\"/></zcache>");
  std::atomic<bool> done{false};
  std::thread ticking([&] {
    for (int i = 0; i < kClockSteps && !done; ++i) {
      AdvanceSeconds(1);
      std::this_thread::yield();
    }
  });
  std::thread collecting([&] {
    while (!done) cache_.GC();
  });
  std::thread dirtying([&] {
    for (int i = 0; i < kDirtyings && !done; ++i) {
      cache_.SetDirty("stock");
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> requesting;
  std::vector<std::vector<std::string>> bodies(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    requesting.emplace_back([&, t] {
      for (int i = 0; i < kRequestsPerThread; ++i) bodies[static_cast<size_t>(t)].push_back(Serve("/load.zml").body);
    });
  }
  for (std::thread& thread : requesting) thread.join();
  done = true;
  ticking.join();
  collecting.join();
  dirtying.join();

  const std::regex whole("\\[(\\d+)x{6000}\\1\\]");
  for (const auto& list : bodies) {
    for (const std::string& body : list) EXPECT_TRUE(std::regex_match(body, whole)) << body.substr(0, 40);
  }
  // The first run, plus at most one per second the clock moved and one per
  // dirtying: far fewer than the requests.
  EXPECT_LE(runs_.load(), 1 + kClockSteps + kDirtyings);
}

}  // namespace
