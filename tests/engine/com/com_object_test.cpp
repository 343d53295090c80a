// COM objects as values of the language, through the real driver and the
// real function registry, against the test classes of
// tests/fakes/com_test_class.h.
#include <gtest/gtest.h>

#include <memory>

#include "engine/foundation/errors/gfatalexc.h"

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/function_cases.h"
#include "tests/fakes/com_test_class.h"

namespace {

// A macro as well as a constant, because only a literal can be joined with further setup text at
// compile time, as the o.Name row does.
#define K_MAKE "o = com::createobject(\"KTest.Object\");"
constexpr const char* kMake = K_MAKE;

class ComObjectCalls : public testing::Test {
 protected:
  // Runs before each test, since the setup scripts find KTest.Object and KTest.Bare by ProgID
  // through com::createobject.
  void SetUp() override { com_test::RegisterTestClasses(); }
};

// A row holds the setup, the expression and the expected outcome. A value is given as type, number
// after the slash, text and, behind the at sign, its name: a call's result is a temporary object,
// while a property read is named by its path in lower case. A leading exclamation mark stands for
// an error code followed by its attributes.
TEST_F(ComObjectCalls, PropertiesMethodsAndTheirErrors) {
  // Some values explain themselves by type: a short ends at 32767, so 70000 overflows with S015,
  // while text that is no number gives S013. Automation dates count from 1899-12-30, which is what
  // Epoch() shows. List positions count from 0, so Squares([2, 3])[1] is the square of 3. Item has
  // one mandatory parameter, so reading it as a property is an error, but calling Item(4) works.
  const FunctionCase cases[] = {
      // Methods: optional arguments, result parameters, variadic, inherited duplicates.
      {kMake, "o.Add(1, 2)", "number/0 3 @[*temporary object*]"},
      {kMake, "o.Add(1)", "number/0 1 @[*temporary object*]"},
      {kMake, "o.add(1, 2, 3)", "number/0 6 @[*temporary object*]"},
      {kMake, "o.Add(1, 2, 3, 4)", "!S004 errmsg=Method 'add' needs from 1 to 3 arguments"},
      {kMake, "o.Twice(1, 2)", "number/0 3 @[*temporary object*]"},
      {kMake, "o.Twice(1)", "!S004 errmsg=Method 'twice' needs exactly 2 arguments"},
      {kMake, "o.Sum(2, 3)", "number/0 5 @[*temporary object*]"},
      {kMake, "o.Sum(2)", "number/0 2 @[*temporary object*]"},
      {kMake, "o.Join()", "number/0 0 @[*temporary object*]"},
      {kMake, "o.Join(1, \"a\", [2], 3)", "number/0 4 @[*temporary object*]"},
      {kMake, "o.BaseOnly()", "number/0 100 @[*temporary object*]"},
      {kMake, "o.Nope(1)", "!S016 method=nope; argcount=1; type=COM"},
      // Properties: constants first, getters, methods read as properties.
      {kMake, "o.clrRed", "number/0 11 @o.clrred"},
      {kMake, "o.CLRGREEN", "number/0 22 @o.clrgreen"},
      {kMake, "o.shpHidden", "!S004 errmsg=Unknown property 'shphidden'"},
      {kMake, "o.secKey", "!S004 errmsg=Unknown property 'seckey'"},
      {kMake, "o.Ping", "number/0 7 @o.ping"},
      {kMake, "o.Size", "number/0 3 @o.size"},
      {kMake, "o.Item", "!S004 errmsg=Property 'item' needs exactly 1 arguments\nand should be called as a method"},
      {kMake, "o.Item(4)", "number/0 16 @[*temporary object*]"},
      {kMake, "o.Value", "string KTest @o.value"},
      {K_MAKE "o.Name = \"second\";", "o.Name", "string second @o.name"},
      // Results of every shape.
      {kMake, "o.Money()", "number/4 12.3456 @[*temporary object*]"},
      {kMake, "o.Exact()", "number/3 12.345 @[*temporary object*]"},
      {kMake, "o.Epoch()", "datetime/0 1899-12-30 00:00:00 @[*temporary object*]"},
      {kMake, "o.Grid()[1][2]", "number/0 23 @[*temporary object*].#1.#2"},
      {kMake, "o.Reference()", "number/0 77 @[*temporary object*]"},
      {kMake, "o.Squares([2, 3])[1]", "number/0 9 @[*temporary object*].#1"},
      {kMake, "o.Big()", "!W011 type=20/0x14; typename=long long"},
      // Arguments that do not fit, failing calls.
      {kMake, "o.Narrow(\"x\")", "!S013 arg=1; method=Narrow; srctype=string; desttype=short"},
      {kMake, "o.Narrow(70000)", "!S015 arg=1; method=Narrow; desttype=short"},
      {kMake, "o.Narrow(7)", "number/0 7 @[*temporary object*]"},
      {kMake, "o.Broken()", "!S012 method=Broken; resultcode=0x80020005; description=Type mismatch. (-2147352571)"},
      {kMake, "o.Fail(\"no\")", "!S014 code=1001; method=fail; description=<b>bad</b> input"},
      {kMake, "o.Fail(true)", "!S014 code=0x80004005; method=fail; description=deferred failure"},
      // Object values and their equality.
      {kMake, "o.Self() == o.Self()", "bool true"},
      {kMake, "o.Self() == o", "bool false"},
      {kMake, "o.Take(o)", "number/0 1 @[*temporary object*]"},
      {kMake, "o.Take()", "number/0 0 @[*temporary object*]"},
  };
  RunCases(FunctionFamilies(), cases);
}

// A refused assignment does not come back in the outcome's error as a failed call does; it is
// thrown, so each statement needs its own try block.
TEST_F(ComObjectCalls, RefusedAssignmentsRaise) {
  const struct {
    const char* statement;
    const char* message;
  } cases[] = {
      {"o.clrRed = 1", "Property 'clrred' is a constant and cannot be set!"},
      {"o.Size = 1", "Unable to set property value"},
      {"o.Item = 1", "Unable to set property value"},
  };
  for (const auto& row : cases) {
    // A new stage for each row, so that nothing left by one thrown error reaches the next
    // statement.
    stage::FunctionStage stage(FunctionFamilies());
    stage::RunSetup(stage, kMake);
    try {
      stage.Eval(row.statement);
      // Reached only if Eval returned normally, meaning the assignment was accepted.
      ADD_FAILURE() << row.statement << " was not refused";
    } catch (GFatalExc* raised) {
      // The exception is thrown as a pointer, so the catcher owns it; the unique_ptr deletes it
      // after the checks.
      std::unique_ptr<GFatalExc> owned(raised);
      EXPECT_EQ(raised->GetError()->GetCode().str(), "S004") << row.statement;
      EXPECT_EQ(stage::AttributeOf(*raised->GetError(), "errmsg"), row.message) << row.statement;
    }
  }
}

// The first parameter of Swap goes both ways: 4 goes in and 40 comes out. The second is only an
// output and replaces the empty text. Each row runs the whole setup again, so x starts from 4 in
// both.
TEST_F(ComObjectCalls, OutParametersReachTheirVariables) {
  const FunctionCase cases[] = {
      {"o = com::createobject(\"KTest.Object\"); x = 4; t = \"\"; o.Swap(x, t);", "x", "number/0 40 @x"},
      {"o = com::createobject(\"KTest.Object\"); x = 4; t = \"\"; o.Swap(x, t);", "t", "string swapped @t"},
  };
  RunCases(FunctionFamilies(), cases);
}

TEST_F(ComObjectCalls, ArgumentsGoLastFirstWithOmittedMarkers) {
  stage::FunctionStage stage(FunctionFamilies());
  stage::RunSetup(stage, kMake);
  // The call must have succeeded before the record is read; otherwise LastCall() might describe
  // something else.
  ASSERT_EQ(stage.Eval("o.Add(1, 2, 3)").error, nullptr);
  com_test::RecordedCall call = com_test::LastCall();
  ASSERT_EQ(call.args.size(), 3u);
  // IDispatch::Invoke expects its arguments in reverse order, so Add(1, 2, 3) arrives as 3, 2, 1.
  EXPECT_EQ(call.args[0].lVal, 3) << "the last argument first";
  EXPECT_EQ(call.args[2].lVal, 1);
  EXPECT_EQ(call.flags, DISPATCH_METHOD);

  ASSERT_EQ(stage.Eval("o.Add(1)").error, nullptr);
  call = com_test::LastCall();
  ASSERT_EQ(call.args.size(), 3u);
  // Because of the reversed order the omitted c and b take places 0 and 1, and the given 1 takes
  // place 2. VT_ERROR with DISP_E_PARAMNOTFOUND is Automation's way of saying that an optional
  // argument was left out.
  for (int omitted : {0, 1}) {
    EXPECT_EQ(call.args[omitted].vt, VT_ERROR);
    EXPECT_EQ(call.args[omitted].scode, DISP_E_PARAMNOTFOUND);
  }
  ASSERT_EQ(stage.Eval("o.Take()").error, nullptr);
  call = com_test::LastCall();
  ASSERT_EQ(call.args.size(), 1u);
  EXPECT_EQ(call.args[0].vt, VT_DISPATCH) << "an omitted object is a null VT_DISPATCH";

  ASSERT_EQ(stage.Eval("o.Name = \"n\"").error, nullptr);
  call = com_test::LastCall();
  // Automation requires the new value of a property put to be a named argument with
  // DISPID_PROPERTYPUT, hence exactly one name.
  EXPECT_EQ(call.flags, DISPATCH_PROPERTYPUT);
  ASSERT_EQ(call.named.size(), 1u);
  EXPECT_EQ(call.named[0], DISPID_PROPERTYPUT);

  ASSERT_EQ(stage.Eval("o.Join(1, 2)").error, nullptr);
  call = com_test::LastCall();
  ASSERT_EQ(call.args.size(), 2u);
  // Add declares its parameters as long, so its numbers were read from lVal above. Join declares
  // no types, so a number keeps the language's own form, a double.
  EXPECT_EQ(call.args[0].vt, VT_R8) << "variadic arguments go as VARIANTs by their own type";
}

TEST_F(ComObjectCalls, ExceptionListsTheArgumentsEscaped) {
  stage::FunctionStage stage(FunctionFamilies());
  stage::RunSetup(stage, kMake);
  // The markup characters in the argument have to pass through the error's list of method
  // parameters, which is where the escaping is checked.
  const stage::Outcome outcome = stage.Eval("o.Fail(\"<i>x</i>\")");
  ASSERT_NE(outcome.error, nullptr);
  EXPECT_EQ(outcome.error->GetCode().str(), "S014");
  const std::string debug = outcome.error->GetDebugInfo().str();
  EXPECT_NE(debug.find("Method parameters:\n"), std::string::npos) << debug;
  EXPECT_NE(debug.find("&lt;i&gt;x&lt;/i&gt;"), std::string::npos) << debug;
  EXPECT_EQ(debug.find("<i>x"), std::string::npos) << "client text never becomes markup";
}

// KTest.Bare has no type information, so members are found by asking the object. Echo answers 2
// for two arguments and 0 when read as a property without any. The failures stay distinct: an
// unknown name is S004, while another failure of GetIDsOfNames, here access denied, is S017 with
// its result code. Without a type library, com::methods gives an empty list and com::vars is
// undefined.
TEST_F(ComObjectCalls, ObjectsWithoutTypeInformationWorkByName) {
  const char* make = "b = com::createobject(\"KTest.Bare\");";
  const FunctionCase cases[] = {
      {make, "b.Echo(1, 2)", "number/0 2 @[*temporary object*]"},
      {make, "b.echo", "number/0 0 @b.echo"},
      {make, "b.Nope", "!S004 errmsg=Unknown property 'nope'"},
      {make, "b.Fails", "!S017 winfunc=GetIDsOfNames; resultcode=0x80070005"},
      {make, "com::methods(b)", "list ()"},
      {make, "com::vars(b)", "undef"},
  };
  RunCases(FunctionFamilies(), cases);
  stage::FunctionStage stage(FunctionFamilies());
  stage::RunSetup(stage, make);
  ASSERT_EQ(stage.Eval("b.Echo(1)").error, nullptr);
  // 7 is the sum of DISPATCH_METHOD 1, DISPATCH_PROPERTYGET 2 and DISPATCH_PROPERTYPUT 4.
  EXPECT_EQ(com_test::LastCall().flags, 7) << "a member known by name is called as method, getter and setter";
}

}  // namespace
