// An object value whose kind answers only what it must (its type and
// equality): the base gives it no name, no properties and no methods, and
// the language reports each use as it does for any object lacking them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "engine/values/expr/expr_program.h"
#include "engine/values/expr/fast_program.h"
#include "engine/values/expr/parse_cache.h"
#include "engine/values/model/zen_list.h"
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

// A kind that offers methods in the list form only: "echo" logs the list
// it gets (each element's name and value, and the list's span) and gives
// its element count; every other name is unknown.
class ListFormObject : public ZenObj {
 public:
  GStr GetObjType() const override { return "ListForm"; }
  bool IsEqual(const ZenObj& other) const override { return this == &other; }
  refptr<ZenItem> CallMethod(ZenItem&, const char* method, const ZenItem& arguments) override {
    if (std::string(method) != "echo") return nullptr;
    log += std::string(method) + "(";
    for (int i = 0; i < arguments.GetListCount(); ++i) {
      const refptr<ZenItem> element = arguments.GetListItem(i);
      log += "'" + element->GetName().str() + "'=" + operand::Show(*element) + ";";
    }
    log += ") " + std::to_string(arguments.GetSourceStart()) + "-" + std::to_string(arguments.GetSourceEnd()) + "\n";
    return new ZenItem(static_cast<double>(arguments.GetListCount()), 0);
  }
  std::string log;
};

TEST_F(ExpressionTest, AKindWithTheListFormOnlyGetsTheSameListFromEveryReplay) {
  const refptr<ListFormObject> object = new ListFormObject();
  ZenItem holder;
  holder.SetObject(object.get());
  var_->SetVariable("o", &holder, false);
  ZenItem five(5.0, 0);
  var_->SetVariable("x", &five, false);
  for (const char* text : {"o.echo(x, \"t\", 2 * x)", "o.echo()", "o.other(x)"}) {
    SCOPED_TRACE(text);
    ParseCache::SetEnabled(false);
    const Outcome parsed = Eval(text);
    const std::string parsed_log = std::exchange(object->log, "");
    ParseCache::SetEnabled(true);
    ParseCache::ForThisThread()->Clear();
    for (int run = 0; run < 3; ++run) {
      const Outcome replayed = Eval(text);
      EXPECT_EQ(replayed.value, parsed.value) << run;
      EXPECT_EQ(replayed.error, parsed.error) << run;
      EXPECT_EQ(replayed.debug, parsed.debug) << run;
      EXPECT_EQ(std::exchange(object->log, ""), parsed_log) << run;
    }
    const ProgramRef program = ParseCache::ForThisThread()->Find(text);
    ASSERT_TRUE(program && program->GetFastForm());
    EXPECT_EQ(program->GetFastForm()->GetCompletedRuns(), 3u) << "each run from the cache calls the object itself";
  }
}

}  // namespace
