// Expression texts run over collections, rounds counted, texts evaluated.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/funcs/library/function_library.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/model/zen_obj.h"
#include "engine/values/scopes/scope_stack.h"
#include "tests/engine/funcs/function_cases.h"

namespace {

constexpr FunctionCase kCases[] = {
    // map: the loop variable by variable name or by text; keys from an expression.
    {"", "join(map([1, 2, 3], \"x\", \"x*2\"), \",\")", "string 2,4,6"},
    {"", "join(map([1, 2, 3], x, \"x+1\"), \",\")", "string 2,3,4"},
    {"", "join(keys(map([a => 1, 2], \"x\", \"x\")), \",\")", "string a"},
    {"", "join(keys(map([1, 2, 3], \"x\", \"x\", \"x == 2 ? \\\"B\\\" : \\\"a\\\"\")), \",\")", "string a,b,a"},
    {"", "length(keys(map([1, 2], \"x\", \"x\", \"undef\")))", "number/0 0"},
    {"", "join(map({a => 1, b => 2}, \"x\", \"x*10\"), \",\")", "string 10,20"},
    {"m = map({a => 1, b => 2}, \"x\", \"x\", \"undef\");", "join([length(m), join(keys(m), \",\"), join(m, \",\")], \"|\")",
     "string 1||2"},
    {"", "map([1], 5, \"x\")", "!S004 errmsg=Invalid varname specification!"},
    {"", "length(map([], 5, \"x\"))", "number/0 0"},
    {"", "map([1, 2], \"x\", \"x +\")", "!S004"},
    // A round that deletes the loop variable finds it bound again in the next;
    // a name written in capitals binds its lower-case variable.
    {"", "join(map([1, 2, 3], \"x\", \"delete(x)\"), \",\")", "string true,true,true"},
    {"", "join(map([1, 2], \"X\", \"x*3\"), \",\")", "string 3,6"},
    // A round that changes the walked list's variable changes its own copy:
    // the walk goes on over the list as it was (else the last round would
    // read 30 and store 300).
    {"l = [1, 2, 3]; m = map(l, \"x\", \"l[2] = x * 10\");", "join(l, \",\")", "string 1,2,30"},
    // Rounds see the other variables and "iter" as they are; with a key
    // expression each round evaluates both texts in turn.
    {"k = 3;", "join(map([1, 2, 3], \"x\", \"x*k\"), \",\")", "string 3,6,9"},
    {"", "join(map([5, 6, 7], \"x\", \"x*iter\"), \",\")", "string 5,12,21"},
    {"m = map([1, 2, 3], \"x\", \"x*2\", \"x+10\");", "join([join(keys(m), \",\"), join(m, \",\")], \"|\")",
     "string 11,12,13|2,4,6"},
    // grep: a bool condition, an optional maximum.
    {"", "join(grep([1, 2, 3], \"x\", \"x > 1\"), \",\")", "string 2,3"},
    {"", "join(grep([1, 2, 3], \"x\", \"x > 1\", 1), \",\")", "string 2"},
    {"", "length(grep([1, 2, 3], 5, \"x > 1\", 0))", "number/0 0"},
    {"", "join(grep([1, 2, 3], \"x\", \"x > 1\", -1), \",\")", "string 2,3"},
    {"", "join(keys(grep({a => 1, b => 2, c => 3}, \"v\", \"v != 2\")), \",\")", "string a,c"},
    {"", "grep([1, 2], \"x\", \"x\")",
     "!S004 errmsg=Grep expression evaluated to type 'number' when boolean result is required!"},
    // The loop variable and "iter" come back as they were, or go.
    {"x = 7; m = map([1, 2], \"x\", \"x\");", "x", "number/0 7 @x"},
    {"m = map([1, 2], \"y\", \"y\");", "join([defined(y), defined(iter)], \"|\")", "string false|false"},
    {"iter = \"s\"; m = grep({a => 1}, \"y\", \"true\");", "iter", "string s @iter"},
    // iter counts the rounds of the innermost iterating scope.
    {"", "join(map([5, 6], \"x\", \"iter()\"), \",\")", "string 1,2"},
    {"", "join(map([1, 2], \"x\", \"join(map([1, 2, 3], \\\"y\\\", \\\"iter()\\\"), \\\"\\\")\"), \",\")",
     "string 123,123"},
    {"", "join(map([1, 2], \"x\", \"join(map([1, 2], \\\"y\\\", \\\"iter\\\"), \\\"\\\")\"), \",\")", "string 12,23"},
    {"", "iter()", "!S037 func=iter"},
    {"", "iter(\"var\")", "!S037"},
    {"", "join(map([1], \"x\", \"iter(\\\"var\\\")\"), \",\")", "string 1"},
    // eval.
    {"", "eval(\"\")", "undef"},
    {"", "eval(\"1+1\")", "number/0 2"},
    {"", "eval(\"v\")", "number/0 1 @v"},
    {"", "eval(\"1 +\")", "!S004"},
};

TEST(IterationFunctions, Cases) { RunCases(FunctionFamilies(), kCases); }

// Each element of `list` after the statement `statement` made it, or the
// statement's error.
std::vector<std::string> ElementsMadeBy(stage::FunctionStage& stage, const std::string& statement) {
  const stage::Outcome made = stage.Eval("m = " + statement);
  if (made.error) return {stage::Brief(made)};
  std::vector<std::string> elements;
  const int count = static_cast<int>(stage.Eval("length(m)").result->GetNumber());
  for (int i = 0; i < count; ++i) elements.push_back(stage::Brief(stage.Eval("m[" + std::to_string(i) + "]")));
  elements.push_back(stage::Brief(stage.Eval("join([defined(x), defined(iter)], \"|\")")));
  return elements;
}

// A walk whose expression reads nothing but its loop variable evaluates it
// with each element in place of the variable: it gives what binding the
// variable gives, also where an element's round falls back to binding it
// (a text, a missing value, an error). "X" names the same variable but is
// never bound that way, so its walk binds every round.
TEST(IterationFunctions, ExpressionsReadingOnlyTheLoopVariableGiveWhatBindingGives) {
  const char* const lists[] = {"[1, 2, 3]", "[1, \"2\", 3.5, undef, 4]", "[\"a\", 2, true]",
                               "[{a => 1}, {a => 2, b => 3}]", "[[1, 2], [3]]"};
  const char* const expressions[] = {"x*2", "x", "x + 1 > 2", "x == 2 ? \"two\" : x", "(string)x + \"!\"",
                                     "x.a", "[x, x]", "-x", "x / 0"};
  for (const char* list : lists) {
    for (const char* expression : expressions) {
      stage::FunctionStage stage(FunctionFamilies());
      const std::string quoted = std::string("\"") + expression + "\"";
      for (const char* walk : {"map", "grep"}) {
        SCOPED_TRACE(std::string(walk) + " over " + list + ": " + expression);
        EXPECT_EQ(ElementsMadeBy(stage, std::string(walk) + "(" + list + ", \"x\", " + quoted + ")"),
                  ElementsMadeBy(stage, std::string(walk) + "(" + list + ", \"X\", " + quoted + ")"));
      }
    }
  }
}

// An object whose property "round" is the value "iter" has in the scopes
// when it is read: it sees whether the walk set the variables.
class RoundProbe : public ZenObj {
 public:
  GStr GetObjType() const override { return "Probe"; }
  bool IsEqual(const ZenObj& other) const override { return this == &other; }
  refptr<ZenItemData> GetProperty(const char* name) override {
    if (std::string(name) != "round") return nullptr;
    const refptr<ZenItem> iter = CurrentValuesThread()->GetRequest()->GetScopeStack().GetVariable("iter", -1);
    const std::string round = iter ? iter->GetString() : "unset";
    return new ZenItemData(round.c_str(), static_cast<int>(round.size()), false);
  }
};

// A property read of an object runs only in rounds that set the variables,
// as the object may look at them.
TEST(IterationFunctions, AnObjectsPropertyIsReadInRoundsThatSetTheVariables) {
  stage::FunctionStage stage(FunctionFamilies());
  ZenItem probe;
  probe.SetObject(new RoundProbe());
  stage.Thread().request->GetScopeStack().SetVariable("p", &probe, true);
  for (const char* name : {"x", "X"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ElementsMadeBy(stage, std::string("map([p, p, p], \"") + name + "\", \"x.round\")"),
              (std::vector<std::string>{"string 1 @m.#0", "string 2 @m.#1", "string 3 @m.#2", "string false|false"}));
  }
}

// Its argument, but 2 fails with what is no coded error, which leaves the
// evaluation as an exception.
bool Boom(ZenItem& result, const PositionalArguments& arguments) {
  if (arguments[0].GetNumber() == 2) throw std::runtime_error("boom");
  result = arguments[0];
  return true;
}

const FuncTableEntry kBoom[] = {
    {"boom", Boom, 1, {ZEN_NUMBER}},
    {nullptr, nullptr, 0, {}},
};

std::vector<FunctionFamily> WithBoom() {
  std::vector<FunctionFamily> families(FunctionFamilies().begin(), FunctionFamilies().end());
  families.push_back({"u", kBoom});
  return families;
}

// An exception inside the walk pops the iteration scope and leaves the loop
// variable and "iter" with the values of the interrupted round.
TEST(IterationFunctions, ExceptionInsideTheWalkLeavesTheInterruptedValues) {
  const std::vector<FunctionFamily> families = WithBoom();
  stage::FunctionStage stage(families);
  stage::RunSetup(stage, "x = 7;");
  EXPECT_THROW(stage.Eval("map([1, 2, 3], \"x\", \"u::boom(x)\")"), std::runtime_error);
  EXPECT_EQ(stage.Thread().request->GetScopeStack().GetDepth(), 4);
  EXPECT_EQ(stage::Describe(*stage.Eval("join([x, iter], \"|\")").result), "string 2|2");
}

// An expression error ends the walk and gives both back.
TEST(IterationFunctions, ExpressionErrorEndsTheWalkAndGivesBothBack) {
  stage::FunctionStage stage(FunctionFamilies());
  stage::RunSetup(stage, "x = 7;");
  const stage::Outcome outcome = stage.Eval("map([1, 2, 3], \"x\", \"x == 2 ? iter(\\\"nosuch\\\") : x\")");
  ASSERT_NE(outcome.error, nullptr);
  EXPECT_EQ(outcome.error->GetCode().str(), "S037");
  EXPECT_EQ(stage::Describe(*stage.Eval("join([x, defined(iter)], \"|\")").result), "string 7|false");
}

// Over a read-only innermost scope: the list forms bind forced; the hash
// form of map binds without force, which the scope refuses.
TEST(IterationFunctions, ReadOnlyInnermostScopeFollowsEachFormsForce) {
  stage::FunctionStage stage(FunctionFamilies());
  stage.Thread().request->GetScopeStack().PushScope(new GScope("fixed", nullptr, false, true));
  EXPECT_EQ(stage::Describe(*stage.Eval("join(map([1, 2], \"x\", \"x\"), \",\")").result), "string 1,2");
  EXPECT_EQ(stage::Describe(*stage.Eval("defined(x)").result), "bool false");
  const stage::Outcome refused = stage.Eval("map({a => 1}, \"x\", \"x\")");
  ASSERT_NE(refused.error, nullptr);
  EXPECT_EQ(refused.error->GetCode().str(), "S046");
  const stage::Outcome grepped = stage.Eval("length(grep({a => 1}, \"y\", \"true\"))");
  ASSERT_NE(grepped.error, nullptr);
  EXPECT_EQ(grepped.error->GetCode().str(), "S046");
}

}  // namespace
