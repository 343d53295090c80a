/*
 * Drives the script engine through its COM interfaces as a host would and checks what reaches the
 * host object and what the site is told. The fixture creates the engine, gives it the site, calls
 * InitNew and adds the item "Host", in that order; Run then parses text and starts the engine if
 * it is not yet started. Results come back by two paths: scripts write into the host object's
 * output, and uncaught errors arrive in the site's error list. Both keep growing during a test, so
 * tests that loop over cases clear the one they check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/com/class_table.h"
#include "platform/jscript/jscript_engine.h"
#include "platform/jscript/script_heap.h"
#include "tests/platform/jscript/script_test_host.h"

namespace {

using script_test::TestSite;

// An engine set up as a host sets one up: site, InitNew, the item "Host"
// visible with its members global.
class JScriptEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    // Date conversion uses local time, so the zone is fixed to make the expected VT_DATE value the
    // same on every machine.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    RegisterJScriptEngine(ScriptHeap::kDefaultMemoryCap);
    Make(nullptr);
  }
  void TearDown() override {
    // The engine is still null if its creation failed in Make.
    if (engine_) engine_->Close();
  }

  void Make(JScriptEngine* own) {
    if (own) {
      // Attach takes over the reference that comes with `own` and adds none.
      engine_ = ComPtr<IActiveScript>::Attach(own);
    } else {
      CLSID clsid;
      ASSERT_EQ(CLSIDFromProgID(u"jscript", &clsid), S_OK) << "ProgIDs match without regard to case";
      ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                                 reinterpret_cast<void**>(engine_.Receive())),
                S_OK);
    }
    ASSERT_EQ(engine_->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void**>(parse_.Receive())), S_OK);
    ASSERT_EQ(engine_->SetScriptSite(&site_), S_OK);
    ASSERT_EQ(parse_->InitNew(), S_OK);
    // GLOBALMEMBERS is what lets scripts call Write(...) without the Host. prefix.
    ASSERT_EQ(engine_->AddNamedItem(u"Host", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS), S_OK);
  }

  // Parses and starts; the parse's answer (the start's when the parse passed).
  HRESULT Run(const std::u16string& code) {
    // Before the start the text is only parsed and waits for SetScriptState; in a started engine
    // it runs within this call.
    const HRESULT parsed = parse_->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
    if (FAILED(parsed)) return parsed;
    SCRIPTSTATE state;
    engine_->GetScriptState(&state);
    if (state == SCRIPTSTATE_STARTED) return parsed;
    return engine_->SetScriptState(SCRIPTSTATE_STARTED);
  }

  // Declared first and so destroyed last: the site does not count references, and the engine must
  // be gone before it.
  TestSite site_;
  ComPtr<IActiveScript> engine_;
  ComPtr<IActiveScriptParse> parse_;
};

TEST_F(JScriptEngineTest, ItemIsAGlobalAndItsMembersAreGlobalFunctions) {
  // The 6 in the output comes from Count set to 5 and read back through the getter, plus 1.
  ASSERT_EQ(Run(u"Host.Write('a'); Write('b'); Host.Count = 5; Write(String(Host.Count + 1));"), S_OK);
  EXPECT_TRUE(site_.errors.empty());
  EXPECT_EQ(site_.host->output, u"ab6");
  EXPECT_EQ(site_.host->count, 5) << "the setter reached the object";
}

// Whole numbers that fit in 32 bits go out as VT_I4. 3e9 is above 2,147,483,647 and so goes out as
// VT_R8, like 1.5.
TEST_F(JScriptEngineTest, ValuesCrossAsJScriptPassesThem) {
  struct Case {
    const char16_t* expression;
    VARTYPE type;
  } cases[] = {
      {u"42", VT_I4},        {u"-7", VT_I4},          {u"1.5", VT_R8},   {u"3e9", VT_R8},
      {u"'h\u00e9\u20ac'", VT_BSTR}, {u"true", VT_BOOL}, {u"undefined", VT_EMPTY}, {u"null", VT_NULL},
      {u"new Date(2024, 0, 2, 3, 4, 5)", VT_DATE},
  };
  for (const Case& c : cases) {
    site_.host->output.clear();
    // Dates are compared by their time, since two Date objects are never === even when they hold
    // the same moment.
    const std::u16string code = std::u16string(u"var v = ") + c.expression +
                                u"; var back = Echo(v);"
                                u"Write(String(v instanceof Date ? back.getTime() === v.getTime() : back === v));";
    ASSERT_EQ(Run(code), S_OK) << std::string(c.expression, c.expression + 1);
    EXPECT_TRUE(site_.errors.empty());
    EXPECT_EQ(site_.host->last.vt, c.type);
    EXPECT_EQ(site_.host->output, u"true") << "the value comes back unchanged";
  }
  // Local time, as JScript converts dates: 2024-01-02 03:04:05 is day 45293.
  EXPECT_NEAR(site_.host->last.date, 45293 + (3 * 3600 + 4 * 60 + 5) / 86400.0, 1e-9);
  // The two characters beyond ASCII show that the text arrives as UTF-16 units and not as encoded
  // bytes.
  ASSERT_EQ(Run(u"Echo('h\u00e9\u20ac')"), S_OK);
  EXPECT_EQ(std::u16string(site_.host->last.bstrVal), u"h\u00e9\u20ac");
}

TEST_F(JScriptEngineTest, ObjectsAndFunctionsDoNotGoOut) {
  // The failure is an ordinary TypeError that the script can catch, so both attempts run and the
  // name is written twice.
  ASSERT_EQ(Run(u"try { Echo({}); } catch (e) { Write(e.name); } try { Echo(Write); } catch (e) { Write(e.name); }"),
            S_OK);
  EXPECT_EQ(site_.host->output, u"TypeErrorTypeError");
}

TEST_F(JScriptEngineTest, CalleeExceptionsAreCatchableErrorsAndReportedWithTheirOwnInfo) {
  ASSERT_EQ(Run(u"try { Fail(); } catch (e) { Write(e.message); }"), S_OK);
  EXPECT_EQ(site_.host->output, u"the host failed");
  // An error the script catches does not reach the site.
  EXPECT_TRUE(site_.errors.empty());
  ASSERT_EQ(Run(u"\n\nHost.Fail();"), S_OK) << "a run-time error is reported, not answered";
  ASSERT_EQ(site_.errors.size(), 1u);
  EXPECT_EQ(site_.errors[0].code_word, 7);
  EXPECT_EQ(site_.errors[0].source, u"Host");
  EXPECT_EQ(site_.errors[0].description, u"the host failed");
  EXPECT_EQ(site_.errors[0].line, 2u);
  EXPECT_EQ(site_.errors[0].line_text, u"Host.Fail();");
}

TEST_F(JScriptEngineTest, ErrorsCarryJScriptCodesLinesFromZeroAndTheLineText) {
  struct Case {
    const char16_t* code;
    HRESULT answer;
    SCODE scode;
    uint32_t line;
    const char16_t* line_text;
  } cases[] = {
      {u"var a = 1;\nvar b = ;\n", SCRIPT_E_REPORTED, kJScriptSyntaxError, 1, u"var b = ;"},
      {u"var a = 1;\r\nnosuch();", S_OK, kJScriptUndefined, 1, u"nosuch();"},
      {u"Host.Nothing();", S_OK, kJScriptNoSuchMember, 0, u"Host.Nothing();"},
      {u"\n\nthrow new Error('own');", S_OK, kJScriptUncaught, 2, u"throw new Error('own');"},
      {u"throw 'text';", S_OK, kJScriptUncaught, 0, u"throw 'text';"},
  };
  for (const Case& c : cases) {
    site_.errors.clear();
    // The first case fails in the parse and leaves the engine unstarted; the second starts it, and
    // the later ones run as they are parsed.
    EXPECT_EQ(Run(c.code), c.answer);
    ASSERT_EQ(site_.errors.size(), 1u);
    const auto& error = site_.errors[0];
    EXPECT_EQ(error.code_word, 0);
    EXPECT_EQ(static_cast<uint32_t>(error.scode), static_cast<uint32_t>(c.scode)) << error.line_text.size();
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.position, 0);
    EXPECT_EQ(error.line_text, c.line_text);
    EXPECT_FALSE(error.description.empty());
  }
  // Looks at the last case: a thrown value that is no Error object is shown as text.
  EXPECT_EQ(site_.errors[0].description, u"Exception thrown and not caught: text");
}

TEST_F(JScriptEngineTest, StateChangesAsAHostExpects) {
  ASSERT_EQ(Run(u"var kept = 1;"), S_OK);
  SCRIPTSTATE state;
  engine_->GetScriptState(&state);
  EXPECT_EQ(state, SCRIPTSTATE_STARTED);
  ASSERT_EQ(Run(u"Write(String(kept));"), S_OK) << "a started engine runs text as it is parsed";
  engine_->GetScriptState(&state);
  EXPECT_EQ(state, SCRIPTSTATE_STARTED);
  // Going back to INITIALIZED drops the script's variables. Run sees that the engine is not
  // started and starts it again, so `kept` is now undefined.
  ASSERT_EQ(engine_->SetScriptState(SCRIPTSTATE_INITIALIZED), S_OK);
  ASSERT_EQ(Run(u"Write(typeof kept);"), S_OK);
  EXPECT_EQ(site_.host->output, u"1undefined") << "the reset starts a fresh heap, the item bound again";
  EXPECT_EQ(engine_->Close(), S_OK);
  // A closed engine refuses new text. TearDown will call Close a second time on it.
  EXPECT_EQ(parse_->ParseScriptText(u"1", nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr), E_UNEXPECTED);
}

// The names that would load modules, print or create COM objects are undefined; only the
// language's own objects are there.
TEST_F(JScriptEngineTest, ScriptsSeeTheBuiltInsAndTheirItemsOnly) {
  ASSERT_EQ(Run(u"Write([typeof require, typeof print, typeof ActiveXObject, typeof GetObject,"
                u" typeof JSON, typeof Math].join());"),
            S_OK);
  EXPECT_EQ(site_.host->output, u"undefined,undefined,undefined,undefined,object,object");
}

TEST_F(JScriptEngineTest, TheHostStopsALoopingScriptEvenOneThatCatches) {
  for (const char16_t* loop : {u"while (true) {}", u"for (;;) { try { while (true) {} } catch (e) {} }"}) {
    site_.errors.clear();
    site_.questions = 0;
    // The site answers S_FALSE from its third question on. Both counters are set afresh for each
    // loop, or the second script would be stopped at its first question.
    site_.stop_after = 3;
    ASSERT_EQ(Run(loop), S_OK);
    ASSERT_EQ(site_.errors.size(), 1u);
    // Exactly one error with E_ABORT, also for the script whose catch block would otherwise
    // swallow the stop and loop on.
    EXPECT_EQ(site_.errors[0].scode, E_ABORT);
  }
  site_.stop_after = 0;
  ASSERT_EQ(Run(u"Write('goes on');"), S_OK);
  EXPECT_EQ(site_.host->output, u"goes on");
}

// Each script goes deep in a different place: function calls, JSON.stringify over 100,000 nested
// arrays, the parser with 5,000 brackets, and the regular expression compiler with 20,000 groups.
TEST_F(JScriptEngineTest, RunawayRecursionIsAnErrorNotACrash) {
  const std::u16string nested = std::u16string(5000, u'[') + std::u16string(5000, u']');
  const std::u16string scripts[] = {
      u"function f(n) { return f(n + 1) + 1; } f(0);",
      u"var a = []; for (var i = 0; i < 100000; ++i) a = [a]; JSON.stringify(a);",
      u"var x = " + nested + u";",
      u"new RegExp('" + std::u16string(20000, u'(') + u"').test('x');",
  };
  for (const std::u16string& script : scripts) {
    site_.errors.clear();
    // The answer is ignored because it depends on whether the failure comes in the parse or in the
    // run; the single reported error is common to both.
    Run(script);
    EXPECT_EQ(site_.errors.size(), 1u) << script.size();
  }
  ASSERT_EQ(Run(u"Write('still here');"), S_OK);
  EXPECT_EQ(site_.host->output, u"still here");
}

TEST(JScriptEngineMemory, AnAllocationPastTheCapFailsInsideTheScript) {
  TestSite site;
  // Built directly and not through the class table, so that the test can choose a cap of 8 MiB.
  ComPtr<IActiveScript> engine = ComPtr<IActiveScript>::Attach(new JScriptEngine(size_t{8} << 20));
  ComPtr<IActiveScriptParse> parse;
  ASSERT_EQ(engine->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void**>(parse.Receive())), S_OK);
  engine->SetScriptSite(&site);
  ASSERT_EQ(parse->InitNew(), S_OK);
  engine->AddNamedItem(u"Host", SCRIPTITEM_ISVISIBLE);
  // The array keeps every string, so none can be collected. After 22 doublings they add up to 2 +
  // 4 + ... + 4,194,304 = 8,388,606 characters, and the heap's own blocks need room under the cap
  // of 8,388,608 bytes too.
  ASSERT_EQ(parse->ParseScriptText(u"var s = 'x', a = []; while (true) { s = s + s; a.push(s); }",
                                   nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
  ASSERT_EQ(site.errors.size(), 1u);
  EXPECT_EQ(site.errors[0].description, u"Error: alloc failed");
  // The engine is started, so this runs at once. Dropping the array frees the shorter strings,
  // though `s` still holds the longest. Host is written out because the item was added without
  // global members.
  ASSERT_EQ(parse->ParseScriptText(u"a = null; Host.Write('freed');", nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
                                   nullptr),
            S_OK)
      << "the heap is still usable once the script let go of its memory";
  EXPECT_EQ(site.host->output, u"freed");
  engine->Close();
}

// Two spellings lead to an engine, while a name that was not registered answers CO_E_CLASSSTRING.
TEST(JScriptEngineClass, OnlyTheJScriptNamesAreEngines) {
  RegisterJScriptEngine(ScriptHeap::kDefaultMemoryCap);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"JavaScript", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_JavaScript);
  EXPECT_EQ(CLSIDFromProgID(u"VBScript", &clsid), CO_E_CLASSSTRING);
}

}  // namespace
