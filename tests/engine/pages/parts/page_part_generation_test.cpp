// Generating a tree on the road of a request: children in order while the
// request is active, the hand-off of errors to the handlers a page
// registered, ignore_client_disconnect, and tag-level profiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/thread/gthread.h"
#include "engine/core/thread/profile_entries.h"
#include "tests/engine/pages/page_road_fixture.h"
#include "tests/fakes/fake_clock.h"

namespace {

// What the handler runner saw of each call.
struct HandlerRun {
  ErrorHandlerCall call;
  std::vector<std::string> keys;  // looked up in the handler scope before it
  // RecordHandler stores either -1 or the entry's list count, so -2 can only mean the field was
  // never filled in.
  int own_entry_count = -2;       // the entry under the error's own code while it runs (-1: none)
  std::string location;           // the error's attribute, as a variable
};

// A plain function has no access to the fixture, so RecordHandler leaves its findings here. The
// static outlives each test, which is why the fixture's constructor empties it.
std::vector<HandlerRun>& Runs() {
  static std::vector<HandlerRun> runs;
  return runs;
}
bool& RaiseAgain() {
  static bool raise = false;
  return raise;
}
// Borrowed from the action, which holds the scope. Whoever replaces action().handler_scope has to
// repoint this as well, or RecordHandler would go on reading the old scope.
RecordingScope*& HandlerScope() {
  static RecordingScope* scope = nullptr;
  return scope;
}

// Stands in for the runner that would call a page's error handler. It notes the state at the
// moment of the call and appends the run before it may throw, so a run that raises again is still
// counted.
void RecordHandler(GPagePart&, const ErrorHandlerCall& call, GHttpRequest& request) {
  HandlerRun run;
  run.call = call;
  run.keys = HandlerScope()->looked_up;
  // The qualified call goes straight to GScope's own lookup, past any override in RecordingScope.
  // The keys were copied before this, so they hold only the lookups that led to the handler.
  refptr<ZenItem> own = HandlerScope()->GScope::GetVariable(call.code.c_str(), -1);
  run.own_entry_count = own ? own->GetListCount() : -1;
  refptr<ZenItem> location = request.GetVariable("location", -1);
  run.location = location ? location->GetString() : "(none)";
  Runs().push_back(run);
  // Builds the same code again from its text: for "H015" the letter is 'H' and atoi reads "015" as
  // decimal 15.
  if (RaiseAgain()) throw new GFatalExc(new GErrMsg(call.code[0], std::atoi(call.code.c_str() + 1)));
}

class PagePartGenerationTest : public PageRoadTest {
 protected:
  // The base fixture is already constructed here, so action() has its handler scope. Everything
  // RecordHandler shares is reset before it is installed, which keeps the tests independent of
  // their order.
  PagePartGenerationTest() {
    Runs().clear();
    RaiseAgain() = false;
    HandlerScope() = action().handler_scope.get();
    InstallErrorHandlerRunner(RecordHandler);
  }
};

TEST_F(PagePartGenerationTest, AHandlerTakesTheErrorAndTheNextSiblingRuns) {
  SetHandler("H*", "on_error");
  const std::unique_ptr<GPageTree> tree = PrepareTemplate("a<ztag raise=\"H015\"/>b\n<zif/>c");
  const Answer answer = Run(*tree);
  EXPECT_EQ(answer.status, "200 OK");
  EXPECT_EQ(answer.body, "ab\nc");
  EXPECT_EQ(Generated(), (std::vector<std::string>{"ztag@1", "zif@2"}));
  ASSERT_EQ(Runs().size(), 1u);
  const HandlerRun& run = Runs().front();
  // The search runs from the exact code to ever shorter prefixes. Only "H*" is registered, so the
  // three narrower keys are tried first and miss.
  EXPECT_EQ(std::vector<std::string>(run.keys.begin(), run.keys.begin() + 4),
            (std::vector<std::string>{"H015", "H01*", "H0*", "H*"}));
  EXPECT_EQ(run.call.procedure, "on_error");
  EXPECT_EQ(run.call.source_file, "/lib.zml");
  EXPECT_EQ(run.call.argument, "the argument");
  EXPECT_EQ(run.call.code, "H015");
  ASSERT_NE(run.call.error, nullptr);
  EXPECT_STREQ(run.call.error->FindMember("code")->GetString(), "H015");
  EXPECT_EQ(run.own_entry_count, 0) << "the error's own code has an empty entry while its handler runs";
  EXPECT_EQ(run.location, "/t.zml:1") << "the error's attributes are variables of the handler";
  EXPECT_EQ(action().handler_scope->GScope::GetVariable("h015", -1), nullptr) << "and none afterwards";
}

TEST_F(PagePartGenerationTest, TheSameErrorInsideItsHandlerIsNotHandledAgain) {
  SetHandler("H*", "on_error");
  // The handler now throws H015 while handling H015. One recorded run shows that the second error
  // is not offered to it again, and neither the text nor the zif after the ztag is reached.
  RaiseAgain() = true;
  const std::unique_ptr<GPageTree> tree = PrepareTemplate("<ztag raise=\"H015\"/>after<zif/>");
  const Answer answer = Run(*tree);
  EXPECT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Generated(), (std::vector<std::string>{"ztag@1"}));
  EXPECT_EQ(answer.status.substr(0, 3), "500");
  EXPECT_EQ(answer.body.find("after"), std::string::npos);
}

TEST_F(PagePartGenerationTest, ErrorsNoHandlerTakesLeaveEveryEnclosingPart) {
  struct Case {
    const char* handler_key;  // "" for none
    const char* code;
  };
  // No handler at all, a handler for another letter, and a pattern that is too narrow: H024 falls
  // back to H02*, H0* and H*, and none of these is H01*.
  for (const Case& c : {Case{"", "H015"}, Case{"H*", "D035"}, Case{"H01*", "H024"}}) {
    Generated().clear();
    // A new scope in each round drops the handler and the recorded lookups of the round before;
    // otherwise the count of the code below would add up over the cases.
    action().handler_scope = new RecordingScope("handler");
    HandlerScope() = action().handler_scope.get();
    if (*c.handler_key) SetHandler(c.handler_key, "on_error");
    const std::unique_ptr<GPageTree> tree =
        PrepareTemplate(std::string("<zif>\n<ztag raise=\"") + c.code + "\"/>inner\n</zif>outer<zrepeat/>");
    const Answer answer = Run(*tree);
    EXPECT_TRUE(Runs().empty()) << c.code;
    EXPECT_EQ(Generated(), (std::vector<std::string>{"zif@1", "ztag@2"})) << c.code;
    EXPECT_EQ(answer.body.find("inner"), std::string::npos) << c.code;
    EXPECT_EQ(answer.body.find("outer"), std::string::npos) << c.code;
    const auto& keys = action().handler_scope->looked_up;
    // The error leaves the ztag, the zif and the root in turn. Were each of them to offer it, the
    // exact code would be looked up more than once.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), std::string(c.code)), 1)
        << c.code << ": offered once, at the innermost part";
  }
}

TEST_F(PagePartGenerationTest, AClientGoneErrorGoesToTheRunningPartsHandler) {
  SetHandler("H*", "on_error");
  bool handled = false;
  // The error is offered from inside the running tag and not thrown, so HandleError's answer can
  // be kept and the tag simply returns afterwards.
  LeaveAction() = [&handled](GHttpRequest& request) { handled = request.HandleError(new GErrMsg('H', 24)); };
  const std::unique_ptr<GPageTree> tree = PrepareTemplate("<ztag leave=\"1\"/>rest");
  const Answer answer = Run(*tree);
  EXPECT_TRUE(handled);
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Runs().front().call.code, "H024");
  EXPECT_EQ(answer.body, "rest") << "a handled client-gone error keeps the output going";

  // A write that finds the client gone offers H024 the same way; the
  // output stops all the same.
  Runs().clear();
  Generated().clear();
  EcbTestHost host("GET", "/t.zml");
  LeaveAction() = [&host](GHttpRequest& request) {
    // The host has to start failing before the write, because it is this write that discovers the
    // client is gone.
    host.FailWrites(10054);
    request.Write("x", 1, false, true);
  };
  // The temporary tree lives until the end of the full expression, so it outlasts the run.
  Run(*PrepareTemplate("<zif leave=\"1\"/><ztag/>"), &host);
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Runs().front().call.code, "H024");
  EXPECT_EQ(Generated(), (std::vector<std::string>{"zif@1"}));
}

TEST_F(PagePartGenerationTest, ATagIgnoringDisconnectsCompletesAfterTheClientLeft) {
  struct Case {
    const char* setting;  // the zif's ignore_client_disconnect
    std::vector<std::string> generated;
  };
  // The setting is evaluated as an expression, so "1 == 1" acts like "true", and an empty one acts
  // like "false". The star marks tags generated while disconnects are ignored: the zif and what it
  // encloses. The ztag after the zif is missing from every list, since the protection ends with
  // the zif.
  const Case cases[] = {
      {"true", {"zif@1*", "ztag@1*", "zrepeat@1*"}},
      {"1 == 1", {"zif@1*", "ztag@1*", "zrepeat@1*"}},
      {"false", {"zif@1", "ztag@1"}},
      {"", {"zif@1", "ztag@1"}},
  };
  for (const Case& c : cases) {
    Generated().clear();
    EcbTestHost host("GET", "/t.zml");
    LeaveAction() = [&host](GHttpRequest& request) {
      host.FailWrites(10054);
      request.Write("x", 1, false, true);
    };
    const std::unique_ptr<GPageTree> tree = PrepareTemplate(std::string("<zif ignore_client_disconnect=\"") +
                                                            c.setting + "\"><ztag leave=1/><zrepeat/></zif><ztag/>");
    Run(*tree, &host);
    EXPECT_EQ(Generated(), c.generated) << c.setting;
  }
}

TEST_F(PagePartGenerationTest, PreprocessingVisitsEveryTagAndAnswersWhetherAllAgreed) {
  // With pre=0 the ztag disagrees, yet the zrepeat after it is still visited: one refusal changes
  // the answer to false without cutting the walk short. The text between the tags adds no entry.
  for (const bool agree : {true, false}) {
    Generated().clear();
    const std::unique_ptr<GPageTree> tree = PrepareTemplate(std::string("<zif><ztag pre=") + (agree ? "1" : "0") +
                                                            "/></zif>text<zrepeat/>");
    EcbTestHost host("GET", "/t.zml");
    refptr<GHttpRequest> request = NewRequest(host);
    EXPECT_EQ(tree->GetRoot()->Preprocess(*request), agree);
    request->Completed();
    EXPECT_EQ(Generated(), (std::vector<std::string>{"pre:zif@1", "pre:ztag@1", "pre:zrepeat@1"})) << agree;
  }
}

TEST_F(PagePartGenerationTest, TagProfilingCountsEachLabel) {
  // Time moves only when this clock is advanced. The tags advance the same clock by their ms
  // attribute through TagClock, so the profile holds exact figures.
  FakeClock clock(2026, 12, 10, 19, 45, 10);
  ScopedClock use(clock);
  TagClock() = &clock;
  global_->SetTraceOptionsOverride(PartProfile::kTagProfiling);
  global_->GetThread(true)->GetTracer()->SetOptions(PartProfile::kTagProfiling);
  std::string profile;
  action().after = [&profile](GHttpRequest& request) { profile = request.GetThread()->GetProfileText().str(); };
  const std::unique_ptr<GPageTree> tree = PrepareTemplate("<ztag ms=5/><zif ms=3><ztag ms=2/></zif>");
  Run(*tree);
  // The clock is a local of this test, so the shared pointer must not outlive it.
  TagClock() = nullptr;
  // Returns the profile row of one label, or an empty string when there is none. The leading
  // newline and trailing blank make the whole label match. If the row is missing, row + 1 wraps to
  // 0 and the end found from there goes unused.
  const auto total = [&profile](const std::string& label) {
    const size_t row = profile.find("\n" + label + " ");
    const size_t end = profile.find('\n', row + 1);
    return row == std::string::npos ? std::string() : profile.substr(row, end - row);
  };
  EXPECT_NE(total("./t.zml, ztag on line 1").find(" 5.0ms "), std::string::npos) << profile;
  // A tag's time includes its children: 3 ms of the zif's own and 2 ms of the ztag inside make 5.
  // That inner ztag has its own row under "../", apart from the outer one under "./".
  EXPECT_NE(total("./t.zml, zif on line 1").find(" 5.0ms "), std::string::npos) << profile;
  EXPECT_NE(total("../t.zml, ztag on line 1").find(" 2.0ms "), std::string::npos) << profile;
}

// While a child is measured its label is the thread's current profile entry
// (work inside it may count beside it); the outer one is current again after.
TEST_F(PagePartGenerationTest, TheChildBeingProfiledIsTheCurrentEntry) {
  global_->SetTraceOptionsOverride(PartProfile::kTagProfiling);
  global_->GetThread(true)->GetTracer()->SetOptions(PartProfile::kTagProfiling);
  std::vector<std::string> current;
  LeaveAction() = [&current](GHttpRequest&) {
    const GStr* name = CurrentProfileEntry();
    current.push_back(name ? name->str() : "(none)");
  };
  const GStr unset;
  // Starts at the address of a dummy, so the null expected at the end proves both that the hook
  // ran and that no entry was current by then.
  const GStr* after_run = &unset;
  action().after = [&after_run](GHttpRequest&) { after_run = CurrentProfileEntry(); };
  const std::unique_ptr<GPageTree> tree = PrepareTemplate("<zif><ztag leave=1/></zif><ztag leave=1/>");
  Run(*tree);
  LeaveAction() = nullptr;
  EXPECT_EQ(current, (std::vector<std::string>{"../t.zml, ztag on line 1", "./t.zml, ztag on line 1"}));
  EXPECT_EQ(after_run, nullptr);
}

}  // namespace
