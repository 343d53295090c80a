// An object value whose kind answers only what it must (its type and
// equality): the base gives it no name, no properties and no methods, and
// the language reports each use as it does for any object lacking them.
#include <gtest/gtest.h>

#include <memory>

#include "engine/values/model/zen_obj.h"
#include "tests/engine/values/expr/expr_fixture.h"
#include "tests/fakes/raised_error.h"

namespace {

class BareObject : public ZenObj {
 public:
  GStr GetObjType() const override { return "Bare"; }
  bool IsEqual(const ZenObj& other) const override { return this == &other; }
};

class ObjectValue : public ExpressionTest {
 protected:
  ObjectValue() {
    ZenItem object;
    object.SetObject(new BareObject());
    var_->SetVariable("o", &object, false);
  }

  // The error's attribute, "(none)" when it has none.
  static std::string Attribute(const GErrMsg& error, const char* name) {
    const ErrorAttribute* attribute = error.Attributes().Find(name);
    return attribute ? attribute->text.str() : "(none)";
  }
};

TEST_F(ObjectValue, AKindThatOverridesNothingHasNoNameNoPropertiesAndNoMethods) {
  EXPECT_EQ(Eval("(string)o").value, "string:Bare::<unknown object>");
  EXPECT_EQ(Eval("o.colour").error, "Unknown property 'colour'");
  // An assignment raises the scope's refusal.
  const std::unique_ptr<GFatalExc> refused = CatchRaised([&] { Eval("o.colour = 1"); });
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(RaisedAttr(*refused, "errmsg"), "Unable to set property value");

  PooledLexer lexer;
  lexer->Parse("o.paint(1, 2)");
  const refptr<GErrMsg> error = lexer->GetError();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetCode().str(), "S016");
  EXPECT_EQ(Attribute(*error, "method"), "paint");
  EXPECT_EQ(Attribute(*error, "argcount"), "2");
  EXPECT_EQ(Attribute(*error, "type"), "Bare");
}

}  // namespace
