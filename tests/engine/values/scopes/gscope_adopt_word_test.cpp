// A scope adopting a holder as a variable of one word: the holder itself in a
// plain scope (in place of a default copied from a declaring scope, or in the
// node the copy left for it, keeping the variables' order), the store of
// SetVariable in any other scope.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/gts_scope.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/values/scopes/scope_test_helpers.h"

namespace {

class GScopeAdoptWordTest : public ErrorTestFixture {
 protected:
  // A declaring scope holding the default n = "0", as a procedure's does.
  GScopeAdoptWordTest() {
    ZenItem zero("0");
    declaring_->SetVariable("n", &zero, true);
  }

  static std::string Walk(GScope& scope) {
    std::string seen;
    for (refptr<GVarNode> node = scope.FirstVariable(); node; node = scope.NextVariable()) {
      seen += node->GetName().str() + "=" + node->GetItem()->GetString() + ";";
    }
    return seen;
  }

  refptr<GScope> declaring_ = new GScope("item", nullptr, false, true);
};

TEST_F(GScopeAdoptWordTest, APlainScopeKeepsTheHolderItselfAndItsOrder) {
  struct Case {
    const char* label;
    bool strict;
    bool default_bound;  // the copy leaves the default's node without holder
    const char* word;
    const char* walk;  // the variables afterwards, in order
  };
  for (const Case& c : {Case{"new word, lax", false, false, "label", "n=0;label=fish;"},
                        Case{"new word, strict", true, false, "label", "n=0;label=fish;"},
                        Case{"replaces the default, lax", false, false, "n", "n=fish;"},
                        Case{"replaces the default, strict", true, false, "n", "n=fish;"},
                        Case{"fills the bound default, lax", false, true, "n", "n=fish;"},
                        Case{"fills the bound default, strict", true, true, "n", "n=fish;"}}) {
    SCOPED_TRACE(c.label);
    const refptr<GScope> call = new GScope(*declaring_, c.strict, std::vector<bool>{c.default_bound});
    const refptr<ZenItem> before = call->GetVariable("n", -1);
    EXPECT_EQ(before == nullptr, c.default_bound);
    const refptr<ZenItem> holder = new ZenItem("fish");
    ASSERT_TRUE(call->AdoptWord(GStr(c.word), holder, false));

    const refptr<ZenItem> found = call->GetVariable(c.word, 0);
    EXPECT_EQ(found.get(), holder.get());
    EXPECT_EQ(found->GetName(), c.word);
    EXPECT_STREQ(found->GetString(), "fish");
    EXPECT_EQ(Walk(*call), c.walk);
    if (before) {
      EXPECT_STREQ(before->GetString(), "0");  // got earlier: the old value
    }
    EXPECT_STREQ(declaring_->GetVariable("n", 0)->GetString(), "0");
    EXPECT_EQ(call->IsStrict(), c.strict);
    EXPECT_EQ(RaisedBy([&] { call->GetVariable("missing", 0); }).code, c.strict ? "S041" : "");
  }
}

TEST_F(GScopeAdoptWordTest, OtherScopesStoreAsSetVariableDoes) {
  const refptr<GScope> target = new GScope("target");
  const refptr<GScope> alias = new GScope(false, false, target.get());
  const refptr<GTSScope> shared = new GTSScope("application", false, false, false);
  for (GScope* scope : {alias.get(), static_cast<GScope*>(shared.get())}) {
    SCOPED_TRACE(scope->GetName().c_str());
    const refptr<ZenItem> holder = new ZenItem("fish");
    ASSERT_TRUE(scope->AdoptWord(GStr("label"), holder, false));
    const refptr<ZenItem> found = scope->GetVariable("label", 0);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->GetString(), "fish");
    EXPECT_EQ(found->GetName(), "label");
    EXPECT_EQ(found->GetValue(), holder->GetValue());
  }
  EXPECT_STREQ(target->GetVariable("label", 0)->GetString(), "fish");
}

TEST_F(GScopeAdoptWordTest, AReadOnlyScopeRefusesUnlessForced) {
  const Raised raised = RaisedBy([&] { declaring_->AdoptWord(GStr("n"), new ZenItem("1"), false); });
  EXPECT_EQ(raised.code, "S046");
  EXPECT_STREQ(declaring_->GetVariable("n", 0)->GetString(), "0");
  EXPECT_TRUE(declaring_->AdoptWord(GStr("n"), new ZenItem("1"), true));
  EXPECT_STREQ(declaring_->GetVariable("n", 0)->GetString(), "1");
}

}  // namespace
