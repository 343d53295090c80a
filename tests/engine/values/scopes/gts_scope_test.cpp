// The shared application and session scope: private "_" variables, the
// changed flag, handing out copies of holders, and the saved form.
#include "engine/values/scopes/gts_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/scope_errors.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/values/scopes/scope_test_helpers.h"
#include "tests/engine/values/serial/serial_text.h"
#include "tests/fakes/fake_tracer.h"
#include "tests/fakes/fake_zen_obj.h"

using namespace std::string_literals;

namespace {

// Takes a GTSScope through sets, gets, its changed flag and its saved form. Set marks the session
// as changed unless the name is private, and Written both gives the saved form and clears that
// mark, so tests also call it just to start from an unchanged scope. ReadInto feeds a form to a
// scope and tells whether it was complete, while a damaged holder inside the form raises an error
// instead.
class GTSScopeTest : public ErrorTestFixture {
 protected:
  void Set(const char* name, ZenItem value) { session_->SetVariable(name, &value, false); }

  std::string Written() {
    std::ostringstream out;
    session_->Write(out);
    return out.str();
  }

  // Forms contain NUL bytes, so they travel as std::string. Literals passed here need the s
  // suffix, or they would end at the first NUL.
  bool ReadInto(GTSScope& scope, const std::string& text) {
    std::istringstream in(text);
    return scope.Read(in);
  }

  // The last argument turns on private "_" names. The application scope in the first test passes
  // false, and there "_tmp" marks the scope like any other variable.
  refptr<GTSScope> session_ = new GTSScope("session", false, false, true);
};

TEST_F(GTSScopeTest, PrivateVariablesNeitherMarkTheScopeNorAreWritten) {
  Set("_tmp", ZenItem(1.0, 0));
  EXPECT_FALSE(session_->IsChanged());
  EXPECT_EQ(Written(), "0{}");
  Set("user", ZenItem("ann"));
  EXPECT_TRUE(session_->IsChanged());
  // The form is the count, then each name up to a NUL and its holder. The literal is split because
  // \0 followed by the digit 0 would be read as one octal escape.
  EXPECT_EQ(Written(), "1{user\0Z3~user\0" "0,-1,-1:3=ann}"s);
  EXPECT_FALSE(session_->IsChanged());
  EXPECT_EQ(session_->GetVariable("_tmp", 1)->GetNumber(), 1);  // still there for this process

  const refptr<GTSScope> application = new GTSScope("application", false, false, false);
  ZenItem value(1.0, 0);
  application->SetVariable("_tmp", &value, false);
  EXPECT_TRUE(application->IsChanged());
}

TEST_F(GTSScopeTest, UnsettingLeavesTheChangedFlagAsItWas) {
  Set("a", ZenItem(1.0, 0));
  Set("b", ZenItem(2.0, 0));
  // Called only to clear the changed flag that the two sets raised.
  Written();
  EXPECT_TRUE(session_->UnsetVariable("a", false, 0));
  EXPECT_FALSE(session_->IsChanged());
  // This raises the flag again, so the unset that follows shows that removing a variable does not
  // lower it either.
  Set("c", ZenItem(3.0, 0));
  EXPECT_TRUE(session_->UnsetVariable("b", false, 0));
  EXPECT_TRUE(session_->IsChanged());
}

TEST_F(GTSScopeTest, AGetHandsOutANewHolderSharingTheValue) {
  Set("n", ZenItem(1.0, 0));
  const refptr<ZenItem> first = session_->GetVariable("n", 1);
  const refptr<ZenItem> second = session_->GetVariable("n", 1);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->GetValue(), second->GetValue());
  EXPECT_EQ(first->GetName(), "n");
  // Unlike GScope, which hands out its own holder, this scope gives each caller another one.
  // Changing it leaves the stored variable at 1.
  first->SetNumber(5, 0);  // changes the copy only
  EXPECT_EQ(session_->GetVariable("n", 1)->GetNumber(), 1);
  EXPECT_EQ(session_->GetVariable("missing", -1), nullptr);
  EXPECT_EQ(RaisedBy([&] { session_->GetVariable("missing", 1); }).code, "S041");
}

TEST_F(GTSScopeTest, ASessionWrittenAndReadBackHasTheSameVariables) {
  ZenItem list;
  list.SetList();
  const ZenItem total(12.5, 2);
  list.AddToList(&total, nullptr, true);
  const GStr upper("Total");
  // Naming the element directly skips the lower-casing that a path would do, so the form really
  // contains "Total".
  list.GetListItem(0)->SetName(&upper);
  ZenItem object;
  object.SetObject(new FakeZenObj(1));
  Set("cart", list);
  Set("obj", object);
  // data() yields a plain C string, so the item takes the text up to the NUL, just "a".
  Set("Name", ZenItem("a\0b"s.data()));
  Set("_private", ZenItem(true));
  const std::string form = Written();

  const refptr<GTSScope> copy = new GTSScope("session", false, false, true);
  ZenItem stale(1.0, 0);
  copy->SetVariable("stale", &stale, false);
  ASSERT_TRUE(ReadInto(*copy, form));
  EXPECT_FALSE(copy->IsChanged());
  EXPECT_EQ(copy->GetVariable("stale", -1), nullptr);  // a read replaces every variable
  EXPECT_EQ(copy->GetVariable("_private", -1), nullptr);
  EXPECT_EQ(copy->GetVariable("cart.total", 1)->GetNumber(), 12.5);  // element names come back lower-cased
  EXPECT_EQ(copy->GetVariable("obj", 1)->GetType(), ZEN_OBJECT);
  // An object variable survives only as a type: the form does not carry the object, so it reads
  // back as null.
  EXPECT_EQ(copy->GetVariable("obj", 1)->GetObject(), nullptr);
  EXPECT_STREQ(copy->GetVariable("name", 1)->GetString(), "a");
  std::ostringstream again;
  copy->Write(again);
  std::string lowered = form;
  // The element name is the only difference expected between the two forms. "~Total" is six
  // characters, replaced by as many.
  lowered.replace(lowered.find("~Total"), 6, "~total");
  EXPECT_EQ(again.str(), lowered);
}

TEST_F(GTSScopeTest, ReadAnswersWhetherTheFormWasComplete) {
  Set("old", ZenItem(1.0, 0));
  struct Case {
    std::string form;
    bool complete;
    int variables;
  };
  // All cases read into the same scope, and the first also shows that "old" is dropped. A missing
  // brace, a negative count and a missing count give nothing. A list that ends with the wrong
  // bracket, or with none, is incomplete but keeps the variable already read.
  for (const Case& c : {Case{"0{}", true, 0}, Case{" 0 { } ", true, 0}, Case{"1(", false, 0},
                        Case{"-1{}", false, 0}, Case{"x", false, 0}, Case{"", false, 0},
                        Case{"1{a\0Z1.0,-1,-1:T)"s, false, 1}, Case{"1{a\0Z1.0,-1,-1:T"s, false, 1},
                        Case{"2{a\0!b\0!}"s, true, 2}}) {
    SCOPED_TRACE(c.form);
    EXPECT_EQ(ReadInto(*session_, c.form), c.complete);
    int count = 0;
    for (refptr<GVarNode> node = session_->FirstVariable(); node; node = session_->NextVariable()) ++count;
    EXPECT_EQ(count, c.variables);
  }
}

TEST_F(GTSScopeTest, DamagedHoldersPassTheirErrorOnAndKeepWhatWasRead) {
  // Variable a is read whole before b turns out to have no valid holder, so a stays in the scope
  // although the call raises.
  const Raised raised = RaisedBy([&] { ReadInto(*session_, "2{a\0Z1.0,-1,-1:Tb\0Q"s); });
  EXPECT_EQ(raised.code, "C005");
  EXPECT_NE(session_->GetVariable("a", -1), nullptr);
  // Here the text stops inside a holder, which raises. Stopping after a whole holder, as in the
  // test above, merely answers false.
  EXPECT_EQ(RaisedBy([&] { ReadInto(*session_, "1{a\0Z1"s); }).code, "C005");
}

TEST_F(GTSScopeTest, AScopeWithoutVariablesIsWrittenAsZeroBraces) {
  EXPECT_EQ(Written(), "0{}");
}

TEST_F(GTSScopeTest, ConstructionIsTraced) {
  FakeTracer tracer;
  const ScopedTracer use(tracer);
  const refptr<GTSScope> named = new GTSScope("Application", false, false, false);
  const refptr<GTSScope> alias = new GTSScope(false, true, named.get(), false);
  const refptr<GTSScope> unnamed = new GTSScope(nullptr, false, false, false);
  // Other constructors may trace lines of their own, so the count is a lower bound. Only the first
  // and last lines are checked by place; the alias's line is searched for.
  ASSERT_GE(tracer.scopes.size(), 3u);
  EXPECT_EQ(tracer.scopes[0], "GTSScope::GTSScope(name='Application')");
  EXPECT_EQ(tracer.scopes.back(), "GTSScope::GTSScope(name='(null)')");
  EXPECT_NE(std::find(tracer.scopes.begin(), tracer.scopes.end(), GStr("GTSScope::GTSScope(aliased_to='application')")),
            tracer.scopes.end());
  EXPECT_EQ(alias->GetName(), "application");
}

TEST_F(GTSScopeTest, ALockTimeoutIsW002NamingThePlace) {
  // The error is raised directly, with no lock held or waited for. Its location joins the place
  // and the number with a colon.
  const Raised raised = RaisedBy([] { RaiseMutexTimeout("tsscope", 42); });
  EXPECT_EQ(raised.code, "W002");
  EXPECT_EQ(raised.Attr("location"), "tsscope:42");
}

}  // namespace
