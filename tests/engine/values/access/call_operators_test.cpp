/*
 * Drives function and method calls through the evaluator and checks what lands in the result
 * holder: value, name, source span, line and any recorded error. The fixture registers small fake
 * functions whose results reveal which arguments, names and thread line they saw. Plain calls,
 * calls on non-object values and calls with positional arguments all end in that registry, while
 * methods of objects go to the object itself. Nearly every call writes its result over one of its
 * own operands, so holders are read again only for the outcome. The counters filled by the fake
 * functions are shared state and are reset where a test compares two runs.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/values/model/zen_list.h"
#include "tests/engine/values/access/access_fixture.h"
#include "tests/fakes/fake_function_registry.h"

namespace {

using namespace operand;

// A list of arguments as the parser builds it, spanning to offset 20.
ZenItem Arguments(const std::vector<Member>& elements) {
  // The end offset 20 set below is what later checks expect as the end of a whole call, whatever
  // the number of arguments.
  ZenItem arguments;
  arguments.SetList();
  for (const Member& element : elements) arguments.AddToList(&element.value, element.name, true);
  arguments.SetSource(5, 20, 0);
  return arguments;
}
// Braced lists, the empty one included, bind to this overload directly. Building the vector
// explicitly selects the other overload and keeps this one from calling itself.
ZenItem Arguments(std::initializer_list<Member> elements) { return Arguments(std::vector<Member>(elements)); }

// Gives each test its own set of registered functions and a helper that makes a call as the parser
// would.
class CallOperatorsTest : public AccessTest {
 protected:
  CallOperatorsTest() {
    // f: the texts of its arguments joined by ',' and, after '|', their names.
    registry_.Register("f", "f(...)", [](ZenItem& result, ZenItem& arguments) {
      // For the arguments 1 and named="a" the text becomes "1,a|,named": an argument without a
      // name leaves an empty place in the second half. Without arguments only "|" remains.
      std::string texts, names;
      for (int i = 0; i < arguments.GetListCount(); ++i) {
        const refptr<ZenItem> argument = arguments.GetListItem(i);
        texts += (i ? "," : "") + std::string(argument->GetString());
        names += (i ? "," : "") + argument->GetName().str();
      }
      result.SetString((texts + "|" + names).c_str());
      return true;
    });
    // g: one number, or two.
    registry_.Register("g", "g(number)", [](ZenItem& result, ZenItem& arguments) {
      // The count is tested first, so element 0 is never asked of an empty list. Returning false
      // declines the call, which then ends in the unknown-function error.
      if (arguments.GetListCount() != 1 || arguments.GetListItem(0)->GetType() != ZEN_NUMBER) return false;
      result.SetNumber(1, 0);
      return true;
    });
    // Declines whatever it is given, so its part in the tests is the signature listed beside the
    // first overload.
    registry_.Register("g", "g(number,number)", [](ZenItem&, ZenItem& arguments) {
      return arguments.GetListCount() == 2 && false;
    });
    // b: always fails with its own error.
    registry_.Register("b", "b()", [](ZenItem&, ZenItem&) -> bool {
      // This local reference ends when the throw unwinds the lambda, so from then on the error
      // lives only through the exception.
      const refptr<GErrMsg> error = new GErrMsg('S', 4);
      error->SetAttr("errmsg", "b failed");
      throw new GFuncExc(error.get());
    });
    // tick: counts its calls and notes the thread's line during the call.
    registry_.Register("tick", "tick()", [this](ZenItem& result, ZenItem&) {
      // The line has to be noted here, inside the call, because it is back at its old value once
      // the call returns.
      line_in_call_ = thread_.line;
      result.SetNumber(++ticks_, 0);
      return true;
    });
    // The exception is deliberately of a type other than GFuncExc, so it is not turned into a
    // recorded error but leaves the call.
    registry_.Register("throws", "throws()", [](ZenItem&, ZenItem&) -> bool { throw std::runtime_error("boom"); });
  }

  // name '(' arguments ')', the result in the name's own holder, as the
  // parser reduces a call.
  Holder Call(const char* name, ZenItem arguments, int line = 0) {
    // The name spans 1 to 4 and the arguments end at 20, so a finished call is expected to span 1
    // to 20.
    const Holder result = Hold(Identifier(name, 1, 4, line));
    // The same holder is passed as result and as name, so the name must be used before the result
    // overwrites it.
    zenop::FunctionCall(*result, *result, arguments);
    return result;
  }

  // The tick function captures the fixture, so what is registered here may be called only while
  // the fixture lives.
  FakeFunctionRegistry registry_;
  // Also the value tick returns, so two runs give equal results only if this is reset before each.
  int ticks_ = 0;
  // Starts at a line no case expects, so a tick that never ran cannot pass for one that did.
  int line_in_call_ = -99;
};

TEST_F(CallOperatorsTest, AFunctionWritesItsValueIntoTheResultSpanningTheCall) {
  const Holder result = Call("f", Arguments({{nullptr, Num(1)}, {"named", Str("a")}}), 2);
  EXPECT_EQ(Show(*result), "string:1,a|,named");
  EXPECT_EQ(result->GetSourceStart(), 1);
  EXPECT_EQ(result->GetSourceEnd(), 20);
  EXPECT_EQ(zenop::GetSourceLine(*result), 2);
  EXPECT_EQ(CodeOf(*result), "");
}

// The same code covers a name nobody registered and a name whose overloads all declined. Only the
// debug text tells them apart, by listing the signatures in the second case.
TEST_F(CallOperatorsTest, AnUnknownCallNamesTheArgumentTypesAndTheOverloads) {
  const struct {
    const char* name;
    ZenItem arguments;
    std::string badfunc;
    std::string debug;
  } cases[] = {
      {"nosuch", Arguments({{nullptr, Num(1)}, {nullptr, Str("a")}}), "nosuch(number,string)",
       "No functions with the given name found"},
      {"nosuch", Arguments({}), "nosuch()", "No functions with the given name found"},
      {"g", Arguments({{nullptr, Str("x")}, {nullptr, None()}}), "g(string,undef)",
       "Existing functions with the same name:<br>\ng(number), g(number,number)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.badfunc);
    const Holder result = Call(c.name, c.arguments);
    EXPECT_EQ(CodeOf(*result), "S005");
    EXPECT_EQ(AttrOf(*result, "badfunc"), c.badfunc);
    EXPECT_EQ(result->GetError()->GetDebugInfo().str(), c.debug);
  }
}

TEST_F(CallOperatorsTest, TheOverloadsShownAreCutAt256Characters) {
  // The signature has 5 + 300 + 1 = 306 characters. The cut keeps "long(" and 251 of the x's,
  // drops the closing parenthesis and does not count the introductory line.
  const std::string signature = "long(" + std::string(300, 'x') + ")";
  registry_.Register("long", signature, [](ZenItem&, ZenItem&) { return false; });
  const Holder result = Call("long", Arguments({}));
  EXPECT_EQ(result->GetError()->GetDebugInfo().str(),
            "Existing functions with the same name:<br>\n" + signature.substr(0, 256));
}

// A missing registry must read exactly like a registry that lacks the name, even for f, which the
// fixture did register.
TEST_F(CallOperatorsTest, WithoutRegistryNoFunctionExists) {
  InstallFunctionRegistry(nullptr);
  const Holder result = Call("f", Arguments({}));
  EXPECT_EQ(CodeOf(*result), "S005");
  EXPECT_EQ(AttrOf(*result, "badfunc"), "f()");
  EXPECT_EQ(result->GetError()->GetDebugInfo().str(), "No functions with the given name found");
}

// The error keeps the message the function gave it and gains the called name and a stack. The
// stack's text is not fixed, so it is only checked to differ from "(none)".
TEST_F(CallOperatorsTest, AFunctionsGFuncExcBecomesTheResultsErrorWithFuncAndStack) {
  const Holder result = Call("b", Arguments({}));
  EXPECT_EQ(MessageOf(*result), "b failed");
  EXPECT_EQ(AttrOf(*result, "func"), "b");
  EXPECT_NE(AttrOf(*result, "stack"), "(none)");
  EXPECT_EQ(result->GetSourceEnd(), 20);
}

// During a call the line is the thread's line plus the call's own: 10 + 2 = 12. Afterwards the old
// value must be back, or each further call would start from a shifted line.
TEST_F(CallOperatorsTest, TheThreadLineMovesOnByTheCallsLineForTheCall) {
  const struct {
    int32_t thread_line;
    int call_line;
    int32_t during;
  } cases[] = {
      {10, 2, 12},
      {10, 0, 10},
      {-1, 2, -1},  // an unknown line stays unknown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.thread_line);
    thread_.line = c.thread_line;
    Call("tick", Arguments({}), c.call_line);
    EXPECT_EQ(line_in_call_, c.during);
    EXPECT_EQ(thread_.line, c.thread_line);
  }
  // One call for each of the three cases, so no case passed without running the function.
  EXPECT_EQ(registry_.calls["tick"], 3);

  // Restoring the line must also happen while an exception unwinds the call, not just on a normal
  // return.
  thread_.line = 10;
  EXPECT_THROW(Call("throws", Arguments({}), 2), std::runtime_error) << "other exceptions pass";
  EXPECT_EQ(thread_.line, 10);
}

TEST_F(CallOperatorsTest, AMethodOfAnyOtherValueCallsTheFunctionWithTheValueFirst) {
  Set("x", Str("X"));
  const Holder object = Read("x");
  ZenItem arguments = Arguments({{nullptr, Str("A")}});
  // A separate result item here keeps the object operand unchanged; the second half of the test
  // uses one holder for both.
  ZenItem result(*object);
  zenop::MethodCall(result, Identifier("f", 2, 3), *object, arguments);
  EXPECT_EQ(Show(result), "string:X,A|x,");  // f(x, a), x carrying its name
  // The span starts at the method's identifier, not at the object.
  EXPECT_EQ(result.GetSourceStart(), 2);
  EXPECT_EQ(result.GetSourceEnd(), 20);

  const Holder undefined = Read("missing");
  ZenItem no_arguments = Arguments({});
  // Result and object are the same holder, yet the value must still arrive as first argument: the
  // reported signature has one undef although no argument was written.
  zenop::MethodCall(*undefined, Identifier("nosuch", 2, 3), *undefined, no_arguments);
  EXPECT_EQ(AttrOf(*undefined, "badfunc"), "nosuch(undef)");
}

// The arguments as the positional form passes them: holders of their own,
// named as their variables.
struct Positional {
  // Owns the items the view is set to and must live as long as the view is used. Growth of the
  // vector moves the holders, not the items they point to, so earlier entries of the view stay
  // valid.
  std::vector<Holder> holders;
  PositionalArguments view;
  // The view gets the span 5 to 20, the same as the argument list, so both forms of a call can be
  // compared down to their offsets.
  explicit Positional(const std::vector<Member>& elements) : view(static_cast<int>(elements.size()), 5, 20) {
    for (const Member& element : elements) {
      holders.push_back(new ZenItem(element.value));
      const GStr name(element.name ? element.name : "");
      // A null name leaves the item unnamed, whereas an empty name is still set. The list
      // comparison below has a case for each.
      if (element.name) holders.back()->SetName(&name);
      // The holder was just appended, so its index is the new size minus one.
      view.Set(static_cast<int>(holders.size()) - 1, *holders.back());
    }
  }
};

// Registered names are found only in lower case, so the conversion decides whether a call
// succeeds. It covers scoped and dotted names and letters above ASCII, such as 0xC5 becoming 0xE5.
TEST_F(CallOperatorsTest, TheRegistryIsAskedForTheNameInLowerCase) {
  const struct {
    const char* name;
    const char* asked;
  } cases[] = {
      {"f", "f"},
      {"F", "f"},
      {"Scope::Tick", "scope::tick"},
      {"\xC5r", "\xE5r"},  // 1252 letters beyond ASCII
      {"a.B", "a.b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const GStr name(c.name);
    ZenItem holder;
    holder.SetName(&name);
    EXPECT_EQ(zenop::FunctionName(holder).str(), c.asked) << c.name;
  }
  // A holder named in upper case calls the function of the lower-case name.
  const GStr upper("TICK");
  // The upper-case name is set over the identifier's own, so the call depends on the conversion
  // made at call time.
  const Holder result = Hold(Identifier("x", 1, 4, 0));
  result->SetName(&upper);
  zenop::FunctionCall(*result, *result, *Hold(Arguments({})));
  EXPECT_EQ(ticks_, 1);
  EXPECT_EQ(CodeOf(*result), "");
}

// Each case is first called with a list, and that outcome is the reference for the positional
// form. The positional call runs twice, with the registry offering positional calls and with it
// not doing so, and neither may differ.
TEST_F(CallOperatorsTest, ThePositionalCallGivesWhatTheListCallGives) {
  // Flattens value, error, span and line into one string, so a single comparison covers them all.
  // Without an error the debug part stays empty.
  const auto seen = [](const ZenItem& result) {
    return Show(result) + " " + CodeOf(result) + " badfunc " + AttrOf(result, "badfunc") + " func " +
           AttrOf(result, "func") + " debug " + (result.GetError() ? result.GetError()->GetDebugInfo().str() : "") +
           " span " + std::to_string(result.GetSourceStart()) + "-" + std::to_string(result.GetSourceEnd()) + " line " +
           std::to_string(zenop::GetSourceLine(result));
  };
  const struct {
    const char* name;
    std::vector<Member> arguments;
  } cases[] = {
      {"f", {{nullptr, Num(1)}, {"MiXed", Str("a")}, {"h.name", Str("b")}}},
      {"f", {}},
      {"g", {{nullptr, Num(3)}}},
      {"g", {{nullptr, Str("x")}, {nullptr, None()}}},
      {"nosuch", {{"a", Num(1)}}},
      {"b", {}},
      {"tick", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ticks_ = 0;
    const std::string listed = seen(*Call(c.name, Arguments(c.arguments), 2));
    for (const bool offered : {true, false}) {
      registry_.OfferPositional(offered);
      // Without the reset tick would return number:2 and then number:3, and differ from the listed
      // number:1 for no reason of the call form.
      ticks_ = 0;
      const Positional arguments(c.arguments);
      const Holder result = Hold(Identifier(c.name, 1, 4, 2));
      zenop::FunctionCall(*result, *result, arguments.view);
      EXPECT_EQ(seen(*result), listed) << "offered " << offered;
    }
    // The next case's list call must again run under the setting the first one had.
    registry_.OfferPositional(true);
  }
}

// The list is built on first demand and then kept: MadeList is null before AsList, and afterwards
// both give the same address. A second build would hand out elements at other addresses.
TEST_F(CallOperatorsTest, TheListOfPositionalArgumentsIsMadeOnceAsTheParserMakesIt) {
  const Positional arguments(std::vector<Member>{{nullptr, Num(1)}, {"MiXed", Str("a")}, {"h.name", Str("b")}, {"", None()}});
  const PositionalArguments& view = arguments.view;
  EXPECT_EQ(view.MadeList(), nullptr);
  ZenItem& list = view.AsList();
  EXPECT_EQ(&view.AsList(), &list);
  EXPECT_EQ(view.MadeList(), &list);
  // Expected names come from a parsed list rather than from literals, so whatever the parser's
  // form does to "MiXed", "h.name" or an empty name is required of the made list too.
  ZenItem parsed = Arguments({{nullptr, Num(1)}, {"MiXed", Str("a")}, {"h.name", Str("b")}, {"", None()}});
  EXPECT_EQ(Show(list), Show(parsed));
  EXPECT_EQ(list.GetSourceStart(), parsed.GetSourceStart());
  EXPECT_EQ(list.GetSourceEnd(), parsed.GetSourceEnd());
  EXPECT_FALSE(list.HasName());
  ASSERT_EQ(list.GetListCount(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const refptr<ZenItem> element = list.GetListItem(i);
    const refptr<ZenItem> expected = parsed.GetListItem(i);
    EXPECT_EQ(element->GetName().str(), expected->GetName().str());
    EXPECT_EQ(element->HasName(), expected->HasName());
    EXPECT_EQ(element->GetValue(), arguments.holders[static_cast<size_t>(i)]->GetValue()) << "shared, not copied";
  }
}

// Adds a variable holding an object, so that a method call reaches the object instead of a
// registered function.
class MethodCallTest : public CallOperatorsTest {
 protected:
  MethodCallTest() { Set("o", Obj(1)); }

  // object '.' method '(' arguments ')', the result in the object's holder.
  Holder CallMethod(const ZenItem& object, const char* method, ZenItem arguments) {
    const Holder result = Hold(object);
    zenop::MethodCall(*result, Identifier(method, 2, 3, 1), *result, arguments);
    return result;
  }
};

// The result carries a marker name instead of a variable's, and assigning to it records an error
// rather than storing the 5 anywhere.
TEST_F(MethodCallTest, AnObjectsMethodGivesATemporaryObjectThatIsNotAssigned) {
  const Holder result = CallMethod(*Read("o"), "m", Arguments({{nullptr, Num(1)}, {nullptr, Num(2)}}));
  EXPECT_EQ(Show(*result), "number:2");
  EXPECT_EQ(result->GetName().str(), "[*temporary object*]");
  EXPECT_EQ(result->GetSourceStart(), 2);
  EXPECT_EQ(result->GetSourceEnd(), 20);
  EXPECT_EQ(CodeOf(*result), "");

  zenop::Assign(*result, At(Num(5), 22, 23));
  EXPECT_EQ(MessageOf(*result),
            "Cannot perform assignment, because the left side expression contains\n"
            "an intermediate object that no longer is available! Please assign the\n"
            "intermediate object to a variable and use that on the left side instead.");
}

// Three ways to fail: the object does not know the method, the method raises its own error, or
// there is no object behind the value. The raised error keeps its message and gains the method's
// name, as for functions.
TEST_F(MethodCallTest, FailedMethodCalls) {
  const Holder unknown = CallMethod(*Read("o"), "zz", Arguments({{nullptr, Num(1)}}));
  EXPECT_EQ(CodeOf(*unknown), "S016");
  EXPECT_EQ(AttrOf(*unknown, "method"), "zz");
  EXPECT_EQ(AttrOf(*unknown, "argcount"), "1");
  EXPECT_EQ(AttrOf(*unknown, "type"), "Fake");

  const Holder broken = CallMethod(*Read("o"), "broken", Arguments({}));
  EXPECT_EQ(MessageOf(*broken), "object failed");
  EXPECT_EQ(AttrOf(*broken, "func"), "broken");
  EXPECT_EQ(broken->GetSourceStart(), 2);

  const refptr<ZenItemData> empty = new ZenItemData();
  empty->SetEmptyObject();
  ZenItem null_object(empty.get(), false);
  null_object.SetSource(0, 1, 3);
  const Holder null_call = CallMethod(null_object, "m", Arguments({}));
  EXPECT_EQ(CodeOf(*null_call), "S043");
  EXPECT_EQ(null_call->GetSourceStart(), 0) << "spans from the object";
  EXPECT_EQ(null_call->GetSourceEnd(), 20);
  EXPECT_EQ(zenop::GetSourceLine(*null_call), 3);
}

}  // namespace
