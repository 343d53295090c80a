// Variables and member paths of a scope: what get, set and unset reach and
// create, and the errors of strict, read-only and out-of-range accesses.
#include "engine/values/scopes/gscope.h"

#include <gtest/gtest.h>

#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/values/scopes/scope_test_helpers.h"
#include "tests/fakes/fake_zen_obj.h"

namespace {

// Drives one GScope through path strings and looks at the holders and errors that come out. Tests
// store through Set and read through Get, and call the scope directly where they need a forced
// write, an unset or an error. RaisedBy turns a raised error into a code and attributes to
// compare; an empty code means nothing was raised. Get hands out the scope's own holder, so a
// variable fetched once also shows later writes made through its path.
class GScopePathsTest : public ErrorTestFixture {
 protected:
  // The scope wants a pointer, so taking the item by value lets tests pass temporaries. A failed
  // ASSERT_TRUE leaves only this helper; the calling test runs on.
  void Set(const char* name, ZenItem value) { ASSERT_TRUE(scope_->SetVariable(name, &value, false)); }
  // Strictness 0 follows the scope's own flag, and this scope is not strict: a missing name gives
  // null. Tests that dereference the result at once depend on the variable being there.
  refptr<ZenItem> Get(const char* name, int strictness = 0) { return scope_->GetVariable(name, strictness); }

  refptr<GScope> scope_ = new GScope("Page");
};

TEST_F(GScopePathsTest, NamesAreLowerCasedAndHoldersNamed) {
  Set("Total", ZenItem(3.0, 0));
  EXPECT_NE(scope_->FindVariable("total"), nullptr);
  // FindVariable compares the name as given, without lower-casing it, so callers must pass the
  // stored form. GetVariable folds the case itself.
  EXPECT_EQ(scope_->FindVariable("Total"), nullptr);
  EXPECT_EQ(Get("TOTAL")->GetNumber(), 3);
  EXPECT_EQ(Get("total")->GetName(), "total");
  EXPECT_EQ(scope_->GetName(), "page");
}

TEST_F(GScopePathsTest, SettingAMemberOfUndefMakesAListAndIndexesReachIt) {
  Set("a.b", ZenItem(1.0, 0));
  const refptr<ZenItem> a = Get("a");
  ASSERT_EQ(a->GetType(), ZEN_LIST);
  EXPECT_EQ(a->GetName(), "a");
  ASSERT_EQ(a->GetListCount(), 1);
  EXPECT_EQ(a->GetListItem(0)->GetName(), "b");
  EXPECT_EQ(Get("a.#0")->GetNumber(), 1);

  Set("a.#0", ZenItem(2.0, 0));
  EXPECT_EQ(Get("a.b")->GetNumber(), 2);  // an index element keeps its name
  // An index equal to the length appends: the list holds one element, so #1 adds a second, and
  // having come by index it gets no name.
  Set("a.#1", ZenItem("appended"));
  EXPECT_EQ(a->GetListCount(), 2);
  EXPECT_FALSE(a->GetListItem(1)->HasName());
}

TEST_F(GScopePathsTest, AnIndexBeyondTheEndIsS053) {
  Set("a.#0", ZenItem(1.0, 0));
  Set("a.#1", ZenItem(2.0, 0));
  // With two elements, #0 and #1 replace and #2 would append. So #3 is the first index past the
  // end that is refused, and #-1 the first below the start.
  for (const char* path : {"a.#5", "a.#-1", "a.#3"}) {
    SCOPED_TRACE(path);
    ZenItem value(9.0, 0);
    const Raised raised = RaisedBy([&] { scope_->SetVariable(path, &value, false); });
    EXPECT_EQ(raised.code, "S053");
    EXPECT_EQ(raised.Attr("length"), "2");
    EXPECT_EQ(raised.Attr("array"), "a");
    EXPECT_EQ(raised.Attr("varref"), std::string("page::") + path);
  }
  const Raised raised = RaisedBy([&] {
    ZenItem value(9.0, 0);
    scope_->SetVariable("a.#5", &value, false);
  });
  EXPECT_EQ(raised.Attr("idx"), "5");
}

TEST_F(GScopePathsTest, AMemberOfASingleValueTurnsItIntoAListHoldingIt) {
  Set("x", ZenItem(3.0, 0));
  // The number 3 moves into the new list as element 0 and "why" follows as element 1 under the
  // name y. The variable itself stays x.
  Set("x.y", ZenItem("why"));
  const refptr<ZenItem> x = Get("x");
  ASSERT_EQ(x->GetListCount(), 2);
  EXPECT_EQ(x->GetName(), "x");
  EXPECT_EQ(x->GetListItem(0)->GetNumber(), 3);
  EXPECT_STREQ(x->GetListItem(1)->GetString(), "why");
  EXPECT_EQ(x->GetListItem(1)->GetName(), "y");
}

TEST_F(GScopePathsTest, HashEntriesAreReachedByLowerCasePathKeys) {
  ZenItem hash;
  hash.SetHash();
  Set("h", hash);
  Set("h.Key", ZenItem(1.0, 0));
  const refptr<ZenItem> h = Get("h");
  EXPECT_EQ(h->GetHash()->GetCount(), 1);
  EXPECT_NE(h->FindMember("key"), nullptr);
  EXPECT_EQ(Get("h.KEY")->GetNumber(), 1);
  // On a list of one element #2 would raise S053. A hash has no such range, so the write goes
  // through.
  Set("h.#2", ZenItem(2.0, 0));  // on a hash an index is a key like any other
  EXPECT_EQ(Get("h.#2")->GetNumber(), 2);
  EXPECT_TRUE(scope_->UnsetVariable("h.key", false, 0));
  EXPECT_EQ(h->FindMember("key"), nullptr);
}

TEST_F(GScopePathsTest, BackslashesEscapeDotsHashesAndThemselves) {
  // C++ halves the backslashes, so the scope sees a.x\.y. Unescaped, the dot would split the name
  // into members x and y.
  Set("a.x\\.y", ZenItem(1.0, 0));
  // Without the escape this would be an index: the list has one element by now, so #1 would append
  // one without a name.
  Set("a.\\#1", ZenItem(2.0, 0));
  // The path ends in two backslashes, which stand for one in the name.
  Set("a.b\\\\", ZenItem(3.0, 0));
  const refptr<ZenItem> a = Get("a");
  ASSERT_EQ(a->GetListCount(), 3);
  EXPECT_EQ(a->GetListItem(0)->GetName(), "x.y");
  EXPECT_EQ(a->GetListItem(1)->GetName(), "#1");
  EXPECT_EQ(a->GetListItem(2)->GetName(), "b\\");
  EXPECT_EQ(Get("a.x\\.y")->GetNumber(), 1);
}

TEST_F(GScopePathsTest, MissingVariablesFollowTheStrictness) {
  Set("a.b", ZenItem(1.0, 0));
  struct Case {
    bool strict_scope;
    int strictness;
    bool raises;
  };
  // A strictness of 1 or -1 overrides the scope: 1 raises even in a lax scope, -1 stays quiet even
  // in a strict one. Only 0 leaves the choice to the scope's flag.
  for (const Case& c : {Case{false, 0, false}, Case{false, -1, false}, Case{false, 1, true}, Case{true, 0, true},
                        Case{true, -1, false}, Case{true, 1, true}}) {
    SCOPED_TRACE(::testing::Message() << c.strict_scope << " " << c.strictness);
    // The copy keeps the name and variables of scope_ but takes its own strict flag, so both kinds
    // are tried on the same data.
    const refptr<GScope> scope = new GScope(*scope_, c.strict_scope);
    // Four ways to miss: a member, a whole variable, an index out of range and a member of a
    // single value. A read reports the index as S041, where a write raises S053.
    for (const char* name : {"a.missing", "nothing", "a.#7", "a.b.c"}) {
      const Raised raised = RaisedBy([&] { EXPECT_EQ(scope->GetVariable(name, c.strictness), nullptr); });
      EXPECT_EQ(raised.code, c.raises ? "S041" : "");
      if (c.raises) {
        EXPECT_EQ(raised.Attr("scope"), "page");
        EXPECT_EQ(raised.Attr("var"), name);
      }
    }
    // Reading a.b.c must not turn a.b into a list as a write would; a.b is still found afterwards.
    EXPECT_NE(scope->GetVariable("a.b", 1), nullptr);
  }
}

TEST_F(GScopePathsTest, AReadOnlyScopeRefusesUnlessForced) {
  const refptr<GScope> fixed = new GScope("param", nullptr, false, true);
  ZenItem value(1.0, 0);
  EXPECT_EQ(RaisedBy([&] { fixed->SetVariable("x", &value, false); }).code, "S046");
  EXPECT_TRUE(fixed->SetVariable("x", &value, true));
  // Strictness -1 quiets only missing variables. The refusal of a read-only scope is raised
  // regardless; the force flag alone gets past it.
  const Raised raised = RaisedBy([&] { fixed->UnsetVariable("x", false, -1); });
  EXPECT_EQ(raised.code, "S046");
  EXPECT_EQ(raised.Attr("scope"), "param");
  EXPECT_TRUE(fixed->UnsetVariable("x", true, -1));
  EXPECT_EQ(fixed->GetVariable("x", -1), nullptr);
}

TEST_F(GScopePathsTest, UnsetRemovesVariablesAndMembers) {
  Set("a.b", ZenItem(1.0, 0));
  Set("a.c", ZenItem(2.0, 0));
  Set("a.d", ZenItem(3.0, 0));
  EXPECT_TRUE(scope_->UnsetVariable("a.c", false, 0));
  // With c gone the list is b, d. Removing #0 takes b, and d moves down to index 0.
  EXPECT_TRUE(scope_->UnsetVariable("a.#0", false, 0));
  ASSERT_EQ(Get("a")->GetListCount(), 1);
  EXPECT_EQ(Get("a.#0")->GetName(), "d");
  EXPECT_FALSE(scope_->UnsetVariable("a.zz", false, 0));
  EXPECT_FALSE(scope_->UnsetVariable("b.c", false, 0));
  EXPECT_EQ(RaisedBy([&] { scope_->UnsetVariable("a.zz", false, 1); }).code, "S041");
  EXPECT_EQ(RaisedBy([&] { scope_->UnsetVariable("gone", false, 1); }).code, "S041");
  EXPECT_TRUE(scope_->UnsetVariable("A", false, 0));
  EXPECT_EQ(Get("a"), nullptr);
}

TEST_F(GScopePathsTest, WritesThroughAPathLeaveSharingVariablesAlone) {
  // Index 0 of a variable that does not exist yet equals the length of an empty list, so this
  // creates a with one element.
  Set("a.#0", ZenItem(1.0, 0));
  Set("b", *Get("a"));  // b shares a's list
  // The test means nothing unless both variables hold the same value object before the writes.
  ASSERT_EQ(Get("b")->GetValue(), Get("a")->GetValue());
  Set("a.#0", ZenItem(5.0, 0));
  // If the two still shared one list, this would remove a's element too and the read of a.#0 below
  // would give null.
  scope_->UnsetVariable("b.#0", false, 0);
  EXPECT_EQ(Get("a.#0")->GetNumber(), 5);
  EXPECT_EQ(Get("b")->GetListCount(), 0);
}

TEST_F(GScopePathsTest, AnObjectOnThePathTakesTheRestAsAPropertyWrite) {
  ZenItem object;
  object.SetObject(new FakeZenObj(1));
  Set("o", object);
  Set("o.b", ZenItem(7.0, 0));
  // The scope's variable and the local item refer to the same object, so the property written
  // through the path shows here.
  EXPECT_EQ(object.GetObject()->GetProperty("b")->GetNumber(), 7);
  ZenItem value(1.0, 0);
  const Raised raised = RaisedBy([&] { scope_->SetVariable("o.nosuch.x", &value, false); });
  EXPECT_EQ(raised.code, "S004");
  EXPECT_EQ(raised.Attr("errmsg"), "Unable to set property value");
}

TEST_F(GScopePathsTest, UpdateVariableTellsAndStoresChanges) {
  ZenItem one(1.0, 0);
  // With the last argument false the call only compares: it answers that v would change and stores
  // nothing, as the null below shows.
  EXPECT_TRUE(scope_->UpdateVariable("v", &one, false));
  EXPECT_EQ(Get("v"), nullptr);
  EXPECT_TRUE(scope_->UpdateVariable("v", &one, true));
  EXPECT_FALSE(scope_->UpdateVariable("v", &one, true));
  ZenItem two(2.0, 0);
  EXPECT_TRUE(scope_->UpdateVariable("v", &two, true));
  EXPECT_EQ(Get("v")->GetNumber(), 2);
  ZenItem nothing;
  // A missing variable differs from one that exists without a value, so the first call still
  // reports a change.
  EXPECT_TRUE(scope_->UpdateVariable("u", &nothing, true));
  EXPECT_FALSE(scope_->UpdateVariable("u", &nothing, true));  // both without value count as equal
}

TEST_F(GScopePathsTest, AnAliasStandsForItsTargetUnderItsOwnFlags) {
  Set("x", ZenItem(1.0, 0));
  // The arguments are strict, read-only and target. The target scope is neither, so the errors
  // below can only come from the alias's flags.
  const refptr<GScope> alias = new GScope(true, true, scope_.get());
  EXPECT_EQ(alias->GetName(), "page");
  EXPECT_EQ(alias->GetVariable("x", 0)->GetNumber(), 1);
  const Raised missing = RaisedBy([&] { alias->GetVariable("y", 0); });  // the alias is strict
  EXPECT_EQ(missing.code, "S041");
  EXPECT_EQ(missing.Attr("scope"), "page");
  ZenItem value(2.0, 0);
  EXPECT_EQ(RaisedBy([&] { alias->SetVariable("y", &value, false); }).code, "S046");
  // A forced write lands in the target, where Get finds it; the alias holds no variables of its
  // own.
  EXPECT_TRUE(alias->SetVariable("y", &value, true));
  EXPECT_EQ(Get("y")->GetNumber(), 2);
  EXPECT_NE(alias->FindVariable("y"), nullptr);
  EXPECT_TRUE(alias->UnsetVariable("y", true, 0));
  EXPECT_EQ(Get("y"), nullptr);
}

TEST_F(GScopePathsTest, ACopiedScopeSharesTheValuesInNewHolders) {
  Set("x", ZenItem(1.0, 0));
  const refptr<GScope> fixed = new GScope("decl", nullptr, false, true);
  ZenItem value("v");
  // Force is needed because the scope being filled is read-only.
  fixed->SetVariable("x", &value, true);
  // Strictness comes from the second argument, and read-only is not carried over: the copy can be
  // written without force.
  const refptr<GScope> copy = new GScope(*fixed, true);
  EXPECT_EQ(copy->GetName(), "decl");
  EXPECT_TRUE(copy->IsStrict());
  EXPECT_FALSE(copy->IsReadOnly());
  const refptr<ZenItem> original = fixed->GetVariable("x", 0);
  const refptr<ZenItem> copied = copy->GetVariable("x", 0);
  EXPECT_NE(copied.get(), original.get());
  EXPECT_EQ(copied->GetValue(), original->GetValue());
  EXPECT_EQ(copied->GetName(), "x");
}

TEST_F(GScopePathsTest, TheVariableCursorWalksEveryVariableOnce) {
  for (const char* name : {"a", "b", "c"}) Set(name, ZenItem(name));
  std::string seen;
  // The cursor is kept in the scope, not in the node: FirstVariable restarts it and NextVariable
  // moves it on. Two walks of one scope at a time would disturb each other.
  for (refptr<GVarNode> node = scope_->FirstVariable(); node; node = scope_->NextVariable()) {
    seen += node->GetName().str();
  }
  EXPECT_EQ(seen, "abc");
  EXPECT_EQ(GScope("empty").FirstVariable(), nullptr);
}

TEST_F(GScopePathsTest, TheChecksumFollowsNameAndFlags) {
  // A null name leaves just the share of the flags: 0x0F0F with both off, 0xF0F0 with both on.
  EXPECT_EQ(GScope(nullptr).Checksum(), 0x0F00 ^ 0x000F);
  EXPECT_EQ(GScope(nullptr, nullptr, true, true).Checksum(), 0xF000 ^ 0x00F0);
  // The flags are equal here, so the difference must come from the name.
  EXPECT_NE(GScope("a").Checksum(), GScope("b").Checksum());
}

}  // namespace
