// Named parameters: the checks against a table and the getters.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/funcs/registry/func_options.h"
#include "tests/engine/funcs/function_stage.h"
#include "tests/fakes/raised_error.h"

namespace {

// Evaluates option literals as expressions and hands the resulting items to the two users of named
// parameters: the check against a table and the getters. For the check, a raised error is
// flattened into one line of text, so a case can compare code and attributes at once. The getters
// are asked directly, without a table, so they also meet names and types the check would refuse.
const FuncParamEntry kTable[] = {
    {"separator", false, {ZEN_STRING}},
    {"header", true, {ZEN_BOOL, ZEN_NUMBER}},
    {"max", false, {ZEN_NUMBER}},
    {nullptr, false, {}},
};

class FunctionOptions : public ::testing::Test {
 protected:
  refptr<ZenItem> Value(const char* text) {
    const stage::Outcome outcome = stage_.Eval(text);
    EXPECT_EQ(outcome.error, nullptr) << text;
    return outcome.result;
  }

  // "" when the options pass, else the code and the attributes it carries.
  std::string Check(const char* options) {
    const refptr<ZenItem> value = Value(options);
    // The check reports by raising, so returning normally is the passing case; `value` keeps the
    // item alive while it runs.
    const std::unique_ptr<GFatalExc> raised =
        CatchRaised([&] { ValidateFuncArgParams(*value, "csv_decode", "options", kTable); });
    if (!raised) return "";
    std::string shown = raised->GetError()->GetCode().str();
    for (const char* name : {"func", "argname", "paramname", "paramtype"}) {
      shown += std::string(" ") + name + "=" + RaisedAttr(*raised, name);
    }
    return shown;
  }

  // The expressions are plain literals that call no function, so the stage gets no families.
  stage::FunctionStage stage_{{}};
};

TEST_F(FunctionOptions, OptionsAreCheckedAgainstTheTable) {
  // An undef passes for the optional separator but not for the required header, which then fails
  // by type (S049), not as missing (S047). A bare 5 holds no parameters, so it fails as a missing
  // header. An element without a name is an unknown parameter with an empty name.
  const struct {
    const char* options;
    const char* outcome;
  } cases[] = {
      {"{header => true}", ""},
      {"[header => 1, separator => \";\", max => 3]", ""},
      {"{HEADER => true, Separator => \",\"}", ""},
      {"[header => 1, separator => undef]", ""},
      {"{separator => \";\"}", "S047 func=csv_decode argname=options paramname=header paramtype=(none)"},
      {"5", "S047 func=csv_decode argname=options paramname=header paramtype=(none)"},
      {"[header => 1, bogus => 2]", "S048 func=csv_decode argname=options paramname=bogus paramtype=(none)"},
      {"[header => 1, 2]", "S048 func=csv_decode argname=options paramname= paramtype=(none)"},
      {"{header => 1, separator => 5}", "S049 func=csv_decode argname=options paramname=separator paramtype=number"},
      {"[header => undef]", "S049 func=csv_decode argname=options paramname=header paramtype=undef"},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.options), c.outcome) << c.options;
}

TEST_F(FunctionOptions, TheGettersGiveTheDefaultOnlyWhenTheParameterIsAbsent) {
  // A present undef reads as 0, false or "", never as the default, and the string "12" is
  // converted to 12.
  const refptr<ZenItem> list = Value("[max => undef, header => true, separator => \";\", count => \"12\"]");
  const refptr<ZenItem> hash = Value("{Max => 7}");
  EXPECT_EQ(GetParamNumber(list.get(), "max", 5), 0) << "present without value";
  EXPECT_EQ(GetParamNumber(list.get(), "count", 5), 12);
  EXPECT_EQ(GetParamNumber(list.get(), "width", 5), 5);
  EXPECT_EQ(GetParamNumber(hash.get(), "max", 5), 7);
  EXPECT_EQ(GetParamNumber(nullptr, "max", 5), 5);
  EXPECT_TRUE(GetParamBool(list.get(), "HEADER", false));
  EXPECT_FALSE(GetParamBool(list.get(), "max", true));
  EXPECT_TRUE(GetParamBool(list.get(), "quoted", true));
  EXPECT_EQ(GetParamString(list.get(), "separator", ",").str(), ";");
  EXPECT_EQ(GetParamString(list.get(), "max", ",").str(), "");
  EXPECT_EQ(GetParamString(nullptr, "separator", ",").str(), ",");
}

}  // namespace
