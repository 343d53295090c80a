// Coded errors as templates list, format, report and raise them.
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/errors/error_catalog.h"
#include "engine/foundation/errors/glog.h"
#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/engine_thread_stage.h"
#include "tests/engine/funcs/function_cases.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_error_texts.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_application.h"
#include "tests/fakes/text_count.h"

namespace {

constexpr FunctionCase kCases[] = {
    // The letters with a catalogue, in character order; letters compare
    // exactly.
    {"", "join(error_categories(), \",\")", "string C,D,H,R,S,W,Z"},
    // (list names compare without regard to case and read in lower case)
    {"", "keys(error_codes(\"Z\"))[0]", "string z001 @#0"},
    {"", "error_codes(\"S\")[\"S000\"]", "undef @s000"},
    {"", "length(error_codes(\"s\"))", "number/0 0"},
    {"", "length(error_codes(\"\"))", "number/0 0"},
    {"", "length(error_codes(\"?\"))", "number/0 0"},
    // Each entry is the error's list with its raw templates besides.
    {"z = error_codes(\"Z\")[\"Z002\"];", "join([z.code, z.type, z.level, z.error, z.raw_error], \"|\")",
     "string Z002|2|3|Assert failed|Assert failed"},
    {"d = error_codes(\"D\")[\"D004\"];", "d.raw_info", "string $func: Required field '$field' is missing. @d.raw_info"},
    // Formatting a code: the catalogue's class and level, the texts expanded
    // against the request's variables.
    {"f = error_format_msg(\"W004\");", "join([f.code, f.type, f.level, f.field, f.error, f.debug], \"|\")",
     "string W004|2|4||Out of memory|"},
    {"func = \"f\"; field = \"name\"; m = error_format_msg(\"D004\");", "m.info",
     "string f: Required field 'name' is missing. @m.info"},
    {"func = \"f\"; field = \"name\"; m = error_format_msg(\"D4x\");", "m.code", "string D4x @m.code"},
    {"", "error_format_msg(\"Z000\")", "undef"},
    {"", "error_format_msg(\"Z999\")", "undef"},
    {"", "error_format_msg(\"Z\")", "undef"},
    {"", "error_format_msg(\"\")", "undef"},
    {"", "error_format_msg(\"q001\")", "undef"},
    // assert: the condition's truth value.
    {"", "assert(true)", "undef"},
    {"", "assert(1)", "undef"},
    {"", "assert(false)", "!Z002 msg=Assert failed"},
    {"n = 0;", "assert(n > 0, \"n must be positive\")", "!Z002 msg=n must be positive"},
};

TEST(ErrorFunctions, Cases) { RunCases(FunctionFamilies(), kCases); }

TEST(ErrorFunctions, ListEveryCodeOfTheCatalogueFromOne) {
  stage::FunctionStage stage(FunctionFamilies());
  const stage::Outcome outcome = stage.Eval("error_codes(\"S\")");
  ASSERT_EQ(outcome.error, nullptr);
  ASSERT_EQ(outcome.result->GetListCount(), ErrorCatalogSize('S') - 1);
  EXPECT_EQ(outcome.result->GetListItem(ErrorCatalogSize('S') - 2)->GetName().str(),
            GStr::Format("s%03d", ErrorCatalogSize('S') - 1).str());
}

// The error log of an application in a temporary directory, on a fixed clock.
class ErrorLogFunctions : public ::testing::Test {
 protected:
  ~ErrorLogFunctions() override { GLog::Reset(); }

  std::string MonthLog() const { return ReadFile(dir_ / "error_2026-12.log"); }

  TempDir dir_;
  FakeClock clock_{2026, 12, 10, 19, 45, 10};
  ScopedClock use_clock_{clock_};
  TestApplication app_{GStr(dir_.path().c_str())};
  ScopedApplication use_app_{app_};
};

TEST_F(ErrorLogFunctions, ALineFeedInTheTextCannotForgeALogLine) {
  stage::FunctionStage stage(FunctionFamilies());
  ASSERT_EQ(stage.Eval("log_error(\"a\\n[2026-12-10 00:00:00.000 {1}] forged\")").error, nullptr);
  const std::string log = MonthLog();
  EXPECT_EQ(CountOccurrences(log, "\n"), 1) << log;
  EXPECT_NE(log.find("a\\n[2026-12-10 00:00:00.000 {1}] forged"), std::string::npos) << log;
}

TEST_F(ErrorLogFunctions, ARepeatWithinFiveSecondsIsDropped) {
  stage::FunctionStage stage(FunctionFamilies());
  ASSERT_EQ(stage.Eval("log_error(\"disk nearly full\")").error, nullptr);
  ASSERT_EQ(stage.Eval("log_error(\"disk nearly full\")").error, nullptr);
  clock_.AdvanceMs(5001);
  ASSERT_EQ(stage.Eval("log_error(\"disk nearly full\")").error, nullptr);
  EXPECT_EQ(CountOccurrences(MonthLog(), "\n"), 2) << MonthLog();
}

// Without a request of the engine's own there is no error list: the row
// goes to the error log, its outside texts kept on one line.
TEST_F(ErrorLogFunctions, AddRowWithoutARequestWritesTheErrorLog) {
  stage::FunctionStage stage(FunctionFamilies());
  ASSERT_EQ(stage.Eval("error_addrow([code => \"X001\", error => \"bad\\nline\"])").error, nullptr);
  const std::string log = MonthLog();
  EXPECT_NE(log.find("[No request!] X001 bad\\nline\n[no info]"), std::string::npos) << log;
}

// On the engine's own thread: a request, running line 4 of "/page.zml".
using RequestErrorFunctions = EngineThreadStage;

TEST_F(RequestErrorFunctions, AFormattedMessageNamesThePageLocation) {
  const stage::Outcome outcome = Eval("error_format_msg(\"W004\").location");
  ASSERT_EQ(outcome.error, nullptr);
  EXPECT_EQ(std::string(outcome.result->GetString()), "/page.zml:4");
}

TEST_F(RequestErrorFunctions, TheApplicationsErrorTextComesFirstAsAnError) {
  FakeErrorTexts texts;
  texts.translations["W004."] = {"Kein Speicher mehr", "Seite $page"};
  const ScopedErrorTexts use(texts);
  ASSERT_EQ(Eval("page = 7").error, nullptr);
  ASSERT_EQ(Eval("m = error_format_msg(\"W004\")").error, nullptr);
  const stage::Outcome outcome = Eval("join([m.type, m.level, m.error, m.info], \"|\")");
  ASSERT_EQ(outcome.error, nullptr) << outcome.error->GetCode().str() << outcome.error->GetDebugInfo().str();
  EXPECT_EQ(std::string(outcome.result->GetString()), "1|3|Kein Speicher mehr|Seite 7");
  // An entry with an empty text leaves class and level to the catalogue; the
  // texts stay the entry's.
  texts.translations["W004."] = {"", "x"};
  ASSERT_EQ(Eval("m = error_format_msg(\"W004\")").error, nullptr);
  const stage::Outcome builtin = Eval("join([m.type, m.level, m.error, m.info], \"|\")");
  ASSERT_EQ(builtin.error, nullptr);
  EXPECT_EQ(std::string(builtin.result->GetString()), "2|4||x");
}

TEST_F(RequestErrorFunctions, AddRowHandsTheListToTheRequest) {
  const stage::Outcome outcome = Eval("error_addrow(error_format_msg(\"W004\"))");
  ASSERT_EQ(outcome.error, nullptr);
  EXPECT_EQ(outcome.result->GetType(), ZEN_UNDEF);
  ASSERT_EQ(request_->error_entries.size(), 1u);
  EXPECT_EQ(std::string(request_->error_entries[0]->FindMember("code")->GetString()), "W004");
  EXPECT_EQ(std::string(request_->error_entries[0]->FindMember("level")->GetString()), "4");
}

}  // namespace
