// A method call or property read of a COM object replayed from the parse
// cache gives what its first parse gives: the same result, name, span and
// error with every attribute, the same arguments at the object, and the same
// variables after out parameters; the replays of a call or read on an object
// variable complete without the full replay.
#include <gtest/gtest.h>

#include <string>

#include "engine/funcs/library/function_library.h"
#include "engine/values/expr/expr_program.h"
#include "engine/values/expr/fast_program.h"
#include "engine/values/expr/parse_cache.h"
#include "tests/engine/funcs/function_cases.h"
#include "tests/fakes/com_test_class.h"

namespace {

constexpr const char* kSetup =
    "o = com::createobject(\"KTest.Object\"); h = {o => o, a => 5}; x = 4; t = \"\"; n = 2;";

// Everything a caller can see of one evaluation of `text` after kSetup.
std::string Observe(stage::FunctionStage& stage, const char* text) {
  stage::RunSetup(stage, kSetup);
  const stage::Outcome outcome = stage.Eval(text);
  std::string seen = stage::Describe(*outcome.result) + " span " +
                     std::to_string(outcome.result->GetSourceStart()) + "-" +
                     std::to_string(outcome.result->GetSourceEnd());
  if (outcome.error) {
    seen += " error " + outcome.error->GetCode().str();
    for (const ErrorAttribute& attribute : outcome.error->Attributes().All()) {
      seen += " " + attribute.name.str() + "=" + attribute.text.str();
    }
    seen += " debug [" + outcome.error->GetDebugInfo().str() + "]";
  }
  const com_test::RecordedCall call = com_test::LastCall();
  seen += " | call " + std::to_string(call.member) + "/" + std::to_string(call.flags) + " (";
  for (const VARIANT& argument : call.args) seen += std::to_string(argument.vt) + ":" + std::to_string(argument.llVal) + ",";
  seen += ") | x " + stage::Describe(*stage.Eval("x").result) + " t " + stage::Describe(*stage.Eval("t").result);
  return seen;
}

uint64_t FastRuns(const char* text) {
  const ProgramRef program = ParseCache::ForThisThread()->Find(text);
  const FastProgram* fast = program ? program->GetFastForm() : nullptr;
  return fast ? fast->GetCompletedRuns() : 0;
}

TEST(ComMethodReplay, ReplaysGiveWhatTheParseGivesAndCallsAndReadsOnObjectVariablesRunFast) {
  com_test::RegisterTestClasses();
  const struct {
    const char* text;
    bool fast;  // the replays complete without the full replay
  } cases[] = {
      {"o.Add(1, 2)", true},
      {"o.Add(x, h.a)", true},
      {"h.o.Add(x + 1, 2 * n)", true},
      {"o.Add(1)", true},                    // omitted optional arguments
      {"o.Add(1, 2, 3, 4)", true},           // S004: too many
      {"o.Twice(1)", true},                  // S004: too few
      {"o.Nope(1)", true},                   // S016
      {"o.Narrow(\"x\")", true},             // S013
      {"o.Narrow(70000)", true},             // S015
      {"o.Broken()", true},                  // S012
      {"o.Fail(\"<i>no</i>\")", true},       // S014, the arguments listed
      {"o.Swap(x, t)", true},                // out parameters reach x and t
      {"o.Join(1, \"a\", [2], 3)", true},    // variadic
      {"o.Take(o)", true},
      {"o.Take()", true},                    // an omitted object
      {"o.Item(x)", true},                   // a getter called as a method
      {"o.Self().Add(1, 2)", false},         // the object is a call's result
      {"n.Add(1)", false},                   // no object: the function add(n, 1)
      {"o.Add(a => 1)", false},              // named arguments
      // Property reads: constants, getters, methods read as properties.
      {"o.Size", true},
      {"h.o.Size", true},
      {"o.clrRed", true},
      {"o.CLRGREEN", true},
      {"o.Ping", true},
      {"o.Value", true},
      {"o.shpHidden", true},                 // S004: unknown
      {"o.Item", true},                      // S004: a method with arguments
      {"o.Broken", true},                    // S012
      {"o.Size + 1", false},                 // the read is not the result
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    stage::FunctionStage stage(FunctionFamilies());
    ParseCache::SetEnabled(false);
    const std::string parsed = Observe(stage, row.text);
    ParseCache::SetEnabled(true);
    ParseCache::ForThisThread()->Clear();
    EXPECT_EQ(Observe(stage, row.text), parsed) << "compiled";
    const uint64_t before = FastRuns(row.text);
    for (int replay = 1; replay <= 2; ++replay) EXPECT_EQ(Observe(stage, row.text), parsed) << "replay " << replay;
    EXPECT_EQ(FastRuns(row.text) - before, row.fast ? 2u : 0u);
  }
}

}  // namespace
