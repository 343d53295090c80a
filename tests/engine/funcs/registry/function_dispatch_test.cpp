// Dispatch through the expression driver: which overload a call reaches,
// what the caller reports when none fits, and what the registry adds to a
// failure on its way out.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/registry/zen_funcs.h"
#include "tests/engine/funcs/function_stage.h"
#include "tests/engine/funcs/registry/test_tables.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_application.h"

namespace {

using stage::AttributeOf;
using stage::Describe;

const FunctionFamily kFamilies[] = {{nullptr, tables::kDispatch}};

class FunctionDispatch : public ::testing::Test {
 protected:
  std::string Row(const std::string& text) {
    const stage::Outcome outcome = stage_.Eval(text);
    if (outcome.error) return "!" + outcome.error->GetCode().str() + " " + AttributeOf(*outcome.error, "badfunc");
    return Describe(*outcome.result);
  }
  // The debug text before the lines the driver adds (the expression).
  std::string Debug(const std::string& text) {
    const stage::Outcome outcome = stage_.Eval(text);
    if (!outcome.error) return "(no error)";
    const std::string debug = outcome.error->GetDebugInfo().str();
    return debug.substr(0, debug.find("\nExpression at :"));
  }

  stage::FunctionStage stage_{kFamilies};
};

TEST_F(FunctionDispatch, TheFirstOverloadWhoseCountAndTypesFitRuns) {
  const struct {
    const char* call;
    const char* row;
  } cases[] = {
      {"round(1.5)", "number/0 1"},
      {"round(1.5, 2)", "number/0 2"},
      {"round((datetime)\"2024-03-01\")", "number/0 3"},
      {"round((datetime)\"2024-03-01\", 1)", "number/0 4"},
      {"round(1, 2, 3)", "number/0 5"},
      {"round((datetime)\"2024-03-01\", 1, 2)", "number/0 6"},
      {"ROUND(1.5)", "number/0 1"},
      // Named arguments make a list-form call: the same dispatch.
      {"round(x => 1.5, y => 2)", "number/0 2"},
      // An argument without value is undef: only an undef or any code takes it.
      {"length(undef)", "number/0 8"},
      {"length(\"a\")", "number/0 9"},
      {"round(undef)", "!S005 round(undef)"},
      // Nothing is converted: a number never fits a string.
      {"toupper(5)", "!S005 toupper(number)"},
      {"toupper(\"5\")", "number/0 7"},
      // A variadic row ends the search, for any arguments or none.
      {"shadow(1)", "number/0 10"},
      {"shadow()", "number/0 10"},
      {"shadow(\"a\", [1], undef)", "number/0 10"},
      {"pi()", "number/0 12"},
      {"pi(1)", "!S005 pi(number)"},
      // A handler that answers false counts as no overload.
      {"refuse(1)", "!S005 refuse(number)"},
      {"round(\"a\", \"b\", \"c\", \"d\")", "!S005 round(string,string,string,string)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Row(c.call), c.row) << c.call;
}

TEST_F(FunctionDispatch, AnUnfitCallListsTheOverloadsInOrderCutAt256Characters) {
  EXPECT_EQ(Debug("round(\"a\", \"b\", \"c\", \"d\")"),
            "Existing functions with the same name:<br>\n"
            "ROUND(number), ROUND(number,number), ROUND(datetime), ROUND(datetime,number), "
            "ROUND(number,number,number), ROUND(datetime,number,number)");
  const std::string wide = stage_.Registry().ListSignatures("wide").str();
  ASSERT_GT(wide.size(), 256u);
  EXPECT_EQ(Debug("wide(1)"), "Existing functions with the same name:<br>\n" + wide.substr(0, 256));
  EXPECT_EQ(Debug("nosuch(1)"), "No functions with the given name found");
}

TEST_F(FunctionDispatch, AListFormCallWithoutListReachesOnlyVariadicOverloads) {
  ZenItem result, no_list;
  EXPECT_FALSE(stage_.Registry().Call("pi", result, no_list));
  ASSERT_TRUE(stage_.Registry().Call("shadow", result, no_list));
  EXPECT_EQ(Describe(result), "number/0 10");
}

TEST_F(FunctionDispatch, AFailingRowGetsItsNameAndTheArgumentsEscapedInTheDebugText) {
  const stage::Outcome outcome = stage_.Eval("fail(\"<script>\", [x => 1, (binary)\"ab\"])");
  ASSERT_NE(outcome.error, nullptr);
  EXPECT_EQ(outcome.error->GetCode().str(), "S004");
  EXPECT_EQ(AttributeOf(*outcome.error, "func"), "fail");
  EXPECT_EQ(Debug("fail(\"<script>\", [x => 1, (binary)\"ab\"])"),
            "Function arguments:\n"
            "<ul>\n"
            "  <li><i>(string)</i>&lt;script&gt;\n"
            "  <li><i>(list)</i>\n"
            "  <ul>\n"
            "    <li>x = <i>(number)</i>1\n"
            "    <li><i>(binary)</i>[2 bytes of binary data]\n"
            "  </ul>\n"
            "</ul>\n");
}

TEST_F(FunctionDispatch, AFailingVariadicRowGetsNoArgumentDump) {
  const stage::Outcome outcome = stage_.Eval("failall(\"<script>\")");
  ASSERT_NE(outcome.error, nullptr);
  EXPECT_EQ(AttributeOf(*outcome.error, "func"), "failall");  // the caller names it
  EXPECT_EQ(outcome.error->GetDebugInfo().str().find("Function arguments"), std::string::npos);
}

TEST_F(FunctionDispatch, AStandardExceptionIsLoggedSafelyAndReachesTheCaller) {
  const TempDir dir;
  TestApplication app(GStr(dir.path().c_str()), GStr("errors.log"));
  const ScopedApplication use(app);
  EXPECT_THROW(stage_.Eval("crash(1)"), std::runtime_error);
  EXPECT_NE(
      ReadFile(dir / "errors.log")
          .find("Caught std::exception 'std::runtime_error':\n\tbad\\nthing\n\twhen calling function 'crash'\n\tat "),
      std::string::npos);
}

}  // namespace
