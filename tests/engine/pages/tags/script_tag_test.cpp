#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/global/gglobal.h"
#include "tests/engine/pages/tags/script_fixture.h"
#include "tests/fakes/fake_clock.h"

namespace {

using ScriptTagTest = ScriptPageTest;

TEST_F(ScriptTagTest, ScriptOutputLandsWhereTheTagStands) {
  EXPECT_EQ(Generate("a<zscript language=\"JScript\">Request.Write(\"b\"); Write(\"c\")</zscript>d").body, "abcd");
  // The language may come from a variable, so it is settled when the page runs, and its case does
  // not matter.
  SetVariable("lang", "jscript");
  EXPECT_EQ(Generate("<zscript language=\"$var::lang\">Write('by name')</zscript>").body, "by name");
}

TEST_F(ScriptTagTest, TheBodyReachesTheEngineUnchanged) {
  // The variable exists so that an expansion would show up as "expanded" in the output.
  SetVariable("x", "expanded");
  EXPECT_EQ(Generate("<zscript language=\"JScript\">Write('$x ${x}')</ZSCRIPT>.").body, "$x ${x}.")
      << "no $ expansion, and the end tag in capitals ends the body";
}

TEST_F(ScriptTagTest, TheParserRefusesLangAndAMissingLanguage) {
  // The first row has no language attribute either, yet the complaint is about lang: that check
  // wins over the one for required attributes.
  const Refusal refusals[] = {
      {"<zscript lang=\"JScript\">x</zscript>", "zscript",
       "Attribute 'lang' in zscript-tag is deprecated. Use 'language' instead!"},
      {"<zscript>x</zscript>", "zscript", "required attribute 'language' is missing"},
  };
  ExpectRefused(refusals);
}

TEST_F(ScriptTagTest, ValuesCrossBothWays) {
  struct Case {
    const char* script;
    const char* written;
  } cases[] = {
      {"SetVariable('var::n', 2.5); Write(GetVariable('var::n') * 2)", "5"},
      {"SetVariable('var::i', 7); Write(typeof GetVariable('var::i') + GetVariable('var::i'))", "number7"},
      {"Write(GetVariable('var::text') + '|' + GetVariable('var::text').length)", "gr\xFC\xDF \x80|6"},
      {"Write('\xE9\xE8 \\u4e2d')", "\xE9\xE8 ?"},
      {"SetVariable('var::b', true); Write(typeof GetVariable('var::b') + GetVariable('var::b'))", "booleantrue"},
      {"var d = new Date(2024, 0, 2, 3, 4, 5); SetVariable('var::d', d); var e = GetVariable('var::d');"
       "Write(String(e instanceof Date && e.getTime() == d.getTime()))",
       "true"},
      {"Write(typeof GetVariable('var::missing'))", "undefined"},
      {"SetVariable('var::u', undefined); Write(typeof GetVariable('var::u'))", "undefined"},
      {"Write(String(SetVariable('var::z', null)))", "true"},
      {"Write(Eval('1+2') + 1)", "4"},
      {"Write(String(IsClientConnected()))", "true"},
  };
  SetVariable("text", "gr\xFC\xDF \x80");
  for (const Case& c : cases) {
    const auto outcome = Generate(Script(c.script));
    EXPECT_EQ(outcome.code, "") << c.script << ": " << Attr(outcome.error, "description");
    EXPECT_EQ(outcome.body, std::string("first line\n") + c.written) << c.script;
  }
}

TEST_F(ScriptTagTest, EngineErrorsAreCatchableAndUncaughtOnesAreScriptErrors) {
  // Three steps share one page: reading a hash throws, a bad expression throws, and a list is
  // joined as an array. The bars in the output keep the results apart, and the script has to
  // survive both errors to reach the last.
  const auto caught = Generate(Script(
      "try { GetVariable('var::h'); } catch (e) { Write(e.message); }"
      "try { Eval('1+'); } catch (e) { Write('|' + e.message); }"
      "Write('|' + GetVariable('var::l').join('-'));"),
      [](GHttpRequest& request) {
        const refptr<ZenItem> hash = new ZenItem();
        hash->SetHash();
        request.SetVariable("var::h", hash.get(), true);
        const refptr<ZenItem> list = new ZenItem();
        list->SetList();
        for (const char* text : {"a", "b"}) {
          ZenItem item(text);
          list->AddToList(&item, nullptr, true);
        }
        request.SetVariable("var::l", list.get(), true);
      });
  EXPECT_EQ(caught.code, "");
  // The catalogue's texts (their expressions need the function library,
  // which these tests leave out), then the expression's own error.
  EXPECT_EQ(caught.body.rfind("first line\nError W014: Conversion Error", 0), 0u) << caught.body;
  EXPECT_NE(caught.body.find("|Error S004: Expression error"), std::string::npos) << caught.body;
  EXPECT_NE(caught.body.find("|a-b"), std::string::npos) << "a list reads as an array: " << caught.body;

  // The leading newline puts Eval on the script's second line, which scriptline, counting from 0,
  // calls 1. The code 16389 is 0x4005 in decimal.
  const auto uncaught = Generate(Script("\nEval('1+');"));
  ASSERT_EQ(uncaught.code, "S024");
  EXPECT_EQ(Attr(uncaught.error, "src"), "GScriptRequest Runtime Error");
  EXPECT_EQ(Attr(uncaught.error, "code"), "16389") << "the code word of E_FAIL";
  EXPECT_EQ(Attr(uncaught.error, "scriptline"), "1");
  EXPECT_EQ(Attr(uncaught.error, "scriptsrc"), "Eval('1+');");
}

TEST_F(ScriptTagTest, ScriptErrorsNameThePageLinePlusTheScriptLine) {
  struct Case {
    const char* body;
    const char* code;
    const char* scriptline;
    const char* scriptsrc;
    const char* page_line;
  } cases[] = {
      {"var a = 1;\nvar b = ;", "0x800A03EA", "1", "var b = ;", "in JScript line 3 position 0"},
      {"\n\n\nnosuch();", "0x800A1391", "3", "nosuch();", "in JScript line 5 position 0"},
      {"Write('x');\n\nnosuch();", "0x800A1391", "2", "nosuch();", "in JScript line 4 position 0"},
      {"Request.Nothing();", "0x800A01B6", "0", "Request.Nothing();", "in JScript line 2 position 0"},
  };
  for (const Case& c : cases) {
    const auto outcome = Generate(Script(c.body));
    ASSERT_EQ(outcome.code, "S024") << c.body;
    EXPECT_EQ(Attr(outcome.error, "code"), c.code);
    EXPECT_EQ(Attr(outcome.error, "scriptline"), c.scriptline);
    EXPECT_EQ(Attr(outcome.error, "scriptpos"), "0");
    EXPECT_EQ(Attr(outcome.error, "scriptsrc"), c.scriptsrc);
    EXPECT_EQ(Attr(outcome.error, "scripttype"), "JScript");
    EXPECT_EQ(Attr(outcome.error, "tag"), "zscript");
    EXPECT_EQ(Attr(outcome.error, "line"), "2") << "the tag's first line";
    EXPECT_NE(Attr(outcome.error, "file").find(".zml"), std::string::npos);
    const std::string text = outcome.error->ToString().str();
    EXPECT_NE(text.find(c.page_line), std::string::npos) << text;
  }
}

TEST_F(ScriptTagTest, ALanguageWithoutAnEngineFailsAsWindowsDoes) {
  const auto outcome = Generate("<zscript language=\"VBScript\">Response.Write \"x\"</zscript>");
  // No script has run yet, so this is C012, with the language in "type", and not the script error
  // S024.
  ASSERT_EQ(outcome.code, "C012");
  EXPECT_EQ(Attr(outcome.error, "type"), "VBScript");
  EXPECT_EQ(Attr(outcome.error, "error"), "Cannot get the engine CLSID");
  EXPECT_NE(Attr(outcome.error, "winerror").find("Invalid class string"), std::string::npos);
}

// A monotonic clock that moves a second at every reading, so that a
// script's time limit passes while it loops, whatever the machine's speed.
class TickingClock final : public platform::Clock {
 public:
  // Wall time stays real; only the monotonic time, which the limit is measured by, is made to run
  // fast.
  int64_t NowMicros() const override { return platform::SystemClock().NowMicros(); }
  // Returns the value before the addition, so readings go 1000, 2000, 3000 and so on, whichever
  // thread asks.
  uint64_t MonotonicMs() const override { return monotonic_ms_.fetch_add(1000); }

 private:
  // Atomic because the background thread may read the clock alongside the script, and mutable
  // because the reading method is const.
  mutable std::atomic<uint64_t> monotonic_ms_{1000};
};

TEST_F(ScriptTagTest, ALoopingScriptStopsAtItsLimitAndTheThreadGoesOn) {
  // The limit is in seconds, so with a second per reading it has passed after about thirty
  // readings.
  SetParam("script_time_limit", "30");
  // Static: the engine's background thread may still read it as the guard ends.
  static TickingClock clock;
  {
    ScopedClock use(clock);
    // A backtracking regexp (2^48 steps) would run on to Duktape's own step
    // limit (1e9 steps, "regexp step limit") but for the check inside the
    // matcher; caught, it is raised again by the next statement's check.
    const std::string a48(48, 'a');
    const std::string backtracking = "/^(a+)+$/.test('" + a48 + "!')";
    // The second and fourth loops catch everything, so they end only if the stop is raised again
    // after a catch.
    const std::string loops[] = {
        "while (true) {}",
        "for (;;) { try { while (true) {} } catch (e) {} }",
        backtracking,
        "for (;;) { try { " + backtracking + "; } catch (e) {} }",
    };
    for (const std::string& loop : loops) {
      const auto outcome = Generate(Script(loop));
      ASSERT_EQ(outcome.code, "S024") << loop;
      EXPECT_NE(Attr(outcome.error, "description").find("time limit"), std::string::npos)
          << Attr(outcome.error, "description");
    }
  }
  // Runs after the guard's block has ended, so the ticking clock no longer eats up this page's
  // time.
  EXPECT_EQ(Generate(Script("Write('next')")).body, "first line\nnext") << "the same thread serves the next request";
}

TEST_F(ScriptTagTest, SleepIsCutAtTheTimeLeft) {
  SetParam("script_time_limit", "5");
  // Static: the engine's background thread may still read it as the guard ends.
  static FakeClock clock(2026, 12, 14, 8, 0, 0);
  ScopedClock use(clock);
  std::vector<uint32_t> slept;
  // Only this sleeper moves the fake clock. If it did not, the last Sleep would still find 5000 ms
  // left and be cut to that instead of 3500.
  GGlobal::Current()->SetSleeper([&](uint32_t ms) {
    slept.push_back(ms);
    clock.AdvanceMs(ms);
  });
  const auto outcome = Generate(Script("Sleep(1500); Sleep(-3); Request.Sleep(1e9); Write('woke')"));
  // The sleeper holds references to locals of this test, so it must be removed before they go.
  GGlobal::Current()->SetSleeper(nullptr);
  EXPECT_EQ(outcome.body, "first line\nwoke");
  // Of the 5000 ms, 1500 are slept first, which leaves 3500 for the third call. The negative one
  // never reaches the sleeper. With the limit used up exactly, the script still writes "woke".
  EXPECT_EQ(slept, (std::vector<uint32_t>{1500, 3500})) << "a negative time sleeps 0; 1e9 ends at the limit";
}

TEST_F(ScriptTagTest, AnAllocationPastTheCapIsAScriptError) {
  // The string doubles each round, to 2^20 characters after twenty, and the array keeps every copy
  // alive, so collecting garbage cannot help.
  const auto outcome = Generate(Script("var s = 'x', a = []; while (true) { s = s + s; a.push(s); }"));
  ASSERT_EQ(outcome.code, "S024");
  EXPECT_EQ(Attr(outcome.error, "description"), "Error: alloc failed");
  EXPECT_EQ(Generate(Script("Write('after')")).body, "first line\nafter");
}

TEST_F(ScriptTagTest, EightThreadsRunScriptsOnTheirOwnRequests) {
  WritePage("threads.zml",
            "<zscript language=\"JScript\">var n = 0; for (var i = 0; i < 2000; ++i) n += i;"
            " SetVariable('own::sum', n); Write(String(GetVariable('own::sum')));</zscript>");
  std::vector<std::thread> threads;
  std::vector<std::string> bodies(8);
  // Runs on each request's own thread. The guard is declared after the scope, so it is destroyed
  // first and the stack lets go of the scope while it still exists. The page has to run in here,
  // while the scope is pushed.
  action().before = [](GHttpRequest& request) {
    // A scope of the request's own: the fixture's scopes are shared by all.
    const refptr<GScope> own = new GScope("own");
    GScopeGuard pushed(request.GetScopeStack(), own.get());
    GPageModel::Find(GStr("/threads.zml"), nullptr)->Run(request, false);
  };
  // The request's own page is empty, so the body holds only what the hook's page writes.
  action().tree = empty_.get();
  for (size_t t = 0; t < bodies.size(); ++t) {
    // Takes t by value, as the loop goes on changing it. The vector already has its eight
    // elements, so each thread writes to its own and nothing is moved.
    threads.emplace_back([&, t] {
      EcbTestHost host("GET", "/threads.zml");
      bodies[t] = Request(&host).body;
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The sum of 0 to 1999 is 1999 * 2000 / 2 = 1999000; a sum variable shared between threads could
  // mix up the results.
  for (const std::string& body : bodies) EXPECT_EQ(body, "1999000");
}

}  // namespace
