// How calls find their procedures over time: kept for 10 seconds (for
// good in a packaged application), per language for translated pages, by
// many threads through one tag; and a page's error handler run as a call.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/pages/models/gpage_model.h"
#include "tests/engine/pages/tags/control_tags_fixture.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_object_cache.h"

namespace {

// 2026-12-10 12:00:00 UTC.
constexpr int64_t kStart = 1796904000;

// Adds to the control tag fixture a clock that moves when a test says so and files dated by that
// clock. A test can thus edit a library and pass the check interval without real waiting.
class ProcTagsResolution : public ControlTagTest {
 protected:
  // Replaces `name` below the source directory at once (as a new file
  // moved in place: a reader never sees it half written), modified at
  // `modified`.
  void WriteAt(const std::string& name, const std::string& text, int64_t modified) {
    const std::string path = environment_.source + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WritePage(name + ".new", text);
    const timespec times[2] = {{static_cast<time_t>(modified), 0}, {static_cast<time_t>(modified), 0}};
    // The time is set before the rename, so the file never appears under its real name dated by
    // the actual write, which has nothing to do with the fake clock.
    ASSERT_EQ(utimensat(AT_FDCWD, (path + ".new").c_str(), times, 0), 0) << path;
    std::filesystem::rename(path + ".new", path);
  }
  int64_t Now() const { return clock_.NowMicros() / 1000000; }
  void Advance(int64_t seconds) { clock_.AdvanceMs(static_cast<uint64_t>(seconds) * 1000); }
  static std::string Library(const char* body) {
    return std::string("<zprocdef name=\"x\"><zprocbody>") + body + "</zprocbody></zprocdef>";
  }

  FakeClock clock_{kStart * 1000000};
  // Declared after clock_, which it refers to, so it is built later and destroyed earlier.
  ScopedClock use_clock_{clock_};
};

TEST_F(ProcTagsResolution, AnEditedLibraryIsSeenOnceTheCallLooksAgain) {
  WriteAt("lib.zml", Library("one"), kStart - 100);
  WriteAt("p.zml", "<zimport file=\"/lib.zml\" prefix=\"l\"><@l.x>|<@/lib.zml/x>", kStart - 100);
  EXPECT_EQ(RunPage("/p.zml").body, "one|one");

  WriteAt("lib.zml", Library("two"), Now());
  // Exactly kFileCheckSeconds after the first run the found procedure is still in use; one second
  // more ends it. The calls by prefix and by path must change over together.
  Advance(CachedObject::kFileCheckSeconds);
  EXPECT_EQ(RunPage("/p.zml").body, "one|one") << "kept until the expiry has passed";
  Advance(1);
  EXPECT_EQ(RunPage("/p.zml").body, "two|two");
}

// What a call knows of the arguments follows the procedure it found: one
// tag calling an edited declaration checks the arguments anew once it looks
// again.
TEST_F(ProcTagsResolution, AnEditedDeclarationChecksTheArgumentsAnew) {
  WriteAt("p.zml", "<@/lib.zml/x a=\"1\">", kStart - 100);
  struct Version {
    const char* arguments;
    const char* outcome;  // the body, or the error's code and errmsg
  } const versions[] = {
      {"<zprocarg name=\"a\"/>", "[1]"},
      {"<zprocarg name=\"b\"/><zprocarg name=\"a\"/>", "H008 call to procedure 'x' lacks required argument 'b'"},
      {"<zprocarg name=\"b\" value=\"-\"/>", "H008 Call to procedure 'x' with unknown argument 'a'."},
      {"<zprocarg name=\"b\" value=\"-\"/><zprocarg name=\"a\"/>", "[1]"},
  };
  action().keep_raised = true;
  std::shared_ptr<GPageTree> tree;
  int64_t modified = kStart - 100;
  for (const Version& version : versions) {
    WriteAt("lib.zml", std::string("<zprocdef name=\"x\">") + version.arguments + "<zprocbody>[$a]</zprocbody></zprocdef>",
            modified);
    // The new time also dates the next version: with an interval of 10 seconds the four are dated
    // kStart - 100, kStart + 11, kStart + 22 and kStart + 33, no two alike.
    Advance(CachedObject::kFileCheckSeconds + 1);
    modified = Now();
    // Fetched once and held for the later runs, as a tree fetched anew could bring a new tag that
    // remembers nothing of the version before.
    if (!tree) tree = GPageModel::Find(GStr("/p.zml"), nullptr)->GetVariant(GStr());
    ASSERT_NE(tree, nullptr);
    const std::string body = Run(*tree).body;
    // Moving the error out leaves the action without one, so a version that succeeds is not judged
    // by an earlier failure.
    const std::unique_ptr<GFatalExc> raised = std::move(action().raised);
    EXPECT_EQ(raised ? raised->GetError()->GetCode().str() + " " + RaisedAttr(*raised, "errmsg") : body,
              version.outcome)
        << version.arguments;
  }
}

TEST_F(ProcTagsResolution, APackagedApplicationKeepsWhatItFound) {
  environment_.data_file = true;
  WriteAt("lib.zml", Library("one"), kStart - 100);
  WriteAt("p.zml", "<zimport file=\"/lib.zml\" prefix=\"l\"><@l.x>", kStart - 100);
  EXPECT_EQ(RunPage("/p.zml").body, "one");
  WriteAt("lib.zml", Library("two"), Now());
  // 2^33 seconds are about 272 years; the clock's count in microseconds then stands near 1.0e16,
  // well inside 64 bits.
  Advance(int64_t{1} << 33);  // far beyond 2038
  EXPECT_EQ(RunPage("/p.zml").body, "one");
}

TEST_F(ProcTagsResolution, EachLanguageOfATranslatedLibraryHasItsOwnProcedure) {
  const refptr<FakeTranslation> table = new FakeTranslation("translation");
  environment_.translations = table.get();
  environment_.translations_on = true;
  WriteAt("lib.zml", Library("<ztag uid=\"1\">hello</ztag>"), kStart - 100);
  const GStr guid = GPageModel::Find(GStr("/lib.zml"), nullptr)->GetGuid();
  // The attribute with the empty name stands for the tag's content, so hello becomes hei in
  // Finnish. English gets no entry and keeps the library's text.
  table->FindNode(guid.c_str(), "1", "fi", true)->FindAttribute("", true)->SetText(GStr("hei"));

  // One variant of the calling page (it has no translatable tags) serves both.
  const char* page = "<@/lib.zml/x>";
  const auto in = [](const char* language) {
    // The language pointer is captured by value, because this lambda runs after the outer one has
    // returned.
    return [language](GHttpRequest& request) { request.GetLanguage(language); };
  };
  EXPECT_EQ(Generate(page, in("fi")).body, "hei");
  EXPECT_EQ(Generate(page, in("en")).body, "hello");
  WritePage("same.zml", page);
  // One page now serves the languages in turn, so the same call tag has to switch, and to find the
  // Finnish procedure again after the English one.
  for (const char* language : {"fi", "en", "fi"}) {
    const std::string expected = std::string(language) == "fi" ? "hei" : "hello";
    action().before = [&](GHttpRequest& request) {
      request.GetLanguage(language);
      GPageModel::Find(GStr("/same.zml"), nullptr)->Run(request, false);
    };
    EXPECT_EQ(Run(*empty_).body, expected) << language;
  }
}

TEST_F(ProcTagsResolution, AHandlerEntryRunsItsProcedureAndThePageGoesOn) {
  WriteAt("lib.zml",
          "<zprocdef name=\"onerror\"><zprocarg name=\"code\"/><zprocarg name=\"errmsg\"/><zprocarg name=\"arg\"/>"
          "<zprocbody>[$code: ${errmsg.code} $arg]</zprocbody></zprocdef>",
          kStart - 100);
  SetHandler("H*", "onerror");
  // The missing procedure raises H008, which H* matches, and the handler's output takes the place
  // of the failed call. errmsg is passed as an object, hence errmsg.code in the body.
  const Outcome outcome = Generate("a<@undefined>b");
  EXPECT_EQ(outcome.body, "a[H008: H008 the argument]b");
  EXPECT_EQ(outcome.code, "") << outcome.errmsg;
}

TEST_F(ProcTagsResolution, ThreadsCallThroughOneTagWhileTheLibraryChanges) {
  WriteAt("lib.zml", Library("v0"), kStart - 100);
  WriteAt("p.zml", "<zimport file=\"/lib.zml\" prefix=\"l\"><@l.x>", kStart - 100);
  const std::shared_ptr<GPageTree> tree = GPageModel::Find(GStr("/p.zml"), nullptr)->GetVariant(GStr());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(Run(*tree).body, "v0");

  constexpr int kThreads = 8;
  constexpr int kCalls = 25;
  constexpr int kVersions = 6;
  std::atomic<int> odd{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) {
        const std::string body = Request().body;
        // The valid bodies are v0 to v5. Which one a call gets depends on timing, so the test asks
        // for a whole one: an empty body or a mix of two versions fails.
        if (body.size() != 2 || body[0] != 'v' || body[1] < '0' || body[1] >= '0' + kVersions) {
          odd.fetch_add(1);
          ADD_FAILURE() << body;
        }
      }
    });
  }
  // Versions 1 to 5 are written while the 8 threads make their 200 calls, and each step moves the
  // clock past the interval, so that calls have to look again while others use the tag.
  for (int version = 1; version < kVersions; ++version) {
    WriteAt("lib.zml", Library(("v" + std::to_string(version)).c_str()), Now());
    Advance(CachedObject::kFileCheckSeconds + 1);
  }
  // The lambdas refer to locals of this test, and the final check needs the tag at rest, so the
  // joins come first.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(odd.load(), 0);
  // A call that resolved while the clock moved keeps what it found for 10 s.
  Advance(CachedObject::kFileCheckSeconds + 1);
  EXPECT_EQ(Request().body, "v" + std::to_string(kVersions - 1));
}

}  // namespace
