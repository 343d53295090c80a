// Variables by "scope::name" through the request's scope stack.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/values/scopes/result_set_scope.h"
#include "tests/engine/core/request/request_test_fixture.h"
#include "tests/fakes/raised_error.h"

namespace {

// A scope that reports a missing variable by answering null, as the computed
// scopes do, so that the request decides about S027.
class QuietScope : public GScope {
 public:
  using GScope::GScope;
  // The caller's strictness is dropped and -1 passed on, which makes the base class return null
  // for a missing name instead of raising.
  refptr<ZenItem> GetVariable(const char* name, int) override { return GScope::GetVariable(name, -1); }
};

// A result set without columns.
class EmptyResultScope : public ResultSetScope {
 public:
  using ResultSetScope::ResultSetScope;
  // Answering null to all three column questions is enough for the scope stack, which only needs
  // to recognise the type.
  refptr<ZenItem> GetColumnInfo(int) override { return nullptr; }
  refptr<ZenItem> FindColumnInfo(const char*) override { return nullptr; }
  refptr<ZenItem> GetAllColumnInfo() override { return nullptr; }
};

// Starts with three scopes, from the outside in "global", "request" and "var", each holding its
// own "x" with the value "g", "r" or "v". The value found therefore tells which scope answered.
// Only "var" is strict.
class ScopeStackTest : public RequestTest {
 protected:
  ScopeStackTest() {
    StartWith();
    request_ = NewRequest(host_);
    Push("global", "g");
    Push("request", "r");
    Push("var", "v", true);
  }
  // Empties the stack whatever the test left on it, then ends the request.
  ~ScopeStackTest() override {
    while (request_->GetScopeStack().GetDepth() > 0) request_->PopScope();
    request_->Completed();
  }
  void Push(const char* name, const char* value, bool strict = false) {
    refptr<GScope> scope = new QuietScope(name, nullptr, strict);
    ZenItem item(value);
    scope->SetVariable("x", &item, false);
    request_->PushScope(scope.get());
  }
  // Gives the code of the raised error, or an empty string when the action raised nothing.
  std::string Code(const std::function<void()>& action) {
    std::unique_ptr<GFatalExc> raised = CatchRaised(action);
    return raised ? raised->GetError()->GetCode().str() : std::string();
  }

  EcbTestHost host_;
  refptr<GHttpRequest> request_;
};

TEST_F(ScopeStackTest, ScopeNamesGiveTheValueOrTheirError) {
  struct Case {
    const char* name;
    int strictness;
    const char* value;  // null: none found
    const char* code;   // "" when nothing is raised
  };
  // A bare name goes to the innermost scope, "..::" to the one outside it and "...::" one further,
  // and case does not matter. A single colon is malformed (S025), an unknown scope is S026. A
  // missing name raises S027 at strictness 1, or at 0 when its scope is strict: "request::y" with
  // 0 is just null, while "y" with 0 raises because "var" is strict. -1 silences both.
  const Case cases[] = {
      {"request::x", 0, "r", ""},   {"REQUEST::X", 0, "r", ""},  {"x", 0, "v", ""},
      {"..::x", 0, "r", ""},        {"...::x", 0, "g", ""},      {"global::x", 1, "g", ""},
      {"x:y", 0, nullptr, "S025"},  {"nope::x", 0, nullptr, "S026"},
      {"request::y", 1, nullptr, "S027"},  {"request::y", 0, nullptr, ""},  {"request::y", -1, nullptr, ""},
      {"y", 0, nullptr, "S027"},    {"y", -1, nullptr, ""},      {"y", 0x10000, nullptr, "S027"},
  };
  for (const Case& c : cases) {
    refptr<ZenItem> found;
    EXPECT_EQ(Code([&] { found = request_->GetVariable(c.name, c.strictness); }), c.code) << c.name;
    if (c.value) {
      ASSERT_NE(found, nullptr) << c.name;
      EXPECT_STREQ(found->GetString(), c.value) << c.name;
    } else {
      EXPECT_EQ(found, nullptr) << c.name;
    }
  }
  // The error keeps the name as it was written, but gives the scope name in lower case.
  std::unique_ptr<GFatalExc> unknown = CatchRaised([&] { request_->GetVariable("Nope::x", 0); });
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(RaisedAttr(*unknown, "var"), "Nope::x");
  EXPECT_EQ(RaisedAttr(*unknown, "scopename"), "nope");
}

TEST_F(ScopeStackTest, SetAndDeleteGoToTheNamedScope) {
  ZenItem value("new");
  EXPECT_TRUE(request_->SetVariable("request::y", &value, false));
  // Two dots lead to "request" as well, so this reads the new value through a different route.
  EXPECT_STREQ(request_->GetVariable("..::y", 1)->GetString(), "new");
  EXPECT_TRUE(request_->DeleteVariable("request::y", false, 0));
  // Strictness -1 turns the missing variable into null, where 1 would raise S027.
  EXPECT_EQ(request_->GetVariable("request::y", -1), nullptr);
  EXPECT_EQ(Code([&] { request_->SetVariable("a:b", &value, false); }), "S025");
}

TEST_F(ScopeStackTest, FindScopeCountsDotsAndFindSQLScopeTakesTheInnermostResultSet) {
  // One dot is the innermost scope itself, and a further dot goes one scope outwards.
  EXPECT_EQ(request_->FindScope(".", nullptr)->GetName(), "var");
  EXPECT_EQ(request_->FindScope("..", nullptr)->GetName(), "request");
  EXPECT_EQ(request_->FindSQLScope(), nullptr);
  refptr<GScope> rows = new EmptyResultScope("sql", nullptr, false, false);
  request_->PushScope(rows.get());
  // An ordinary scope on top makes the search for a result set pass over it to reach the one
  // below.
  Push("inner", "i");
  EXPECT_EQ(request_->FindSQLScope(), rows.get());
  EXPECT_EQ(request_->FindScope("sql", nullptr), rows.get());
}

TEST_F(ScopeStackTest, The128thScopeIsTheLastAndEveryPushBeyondRaisesW007) {
  // One scope object is pushed again and again: the limit counts places on the stack, not
  // different scopes. Three are taken already by the fixture.
  const refptr<GScope> scope = new GScope("s");
  while (request_->GetScopeStack().GetDepth() < ScopeStack::kNestingLimit) request_->PushScope(scope.get());
  // The second attempt shows that a refused push neither takes a place nor lifts the limit.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { request_->PushScope(scope.get()); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetError()->GetCode(), "W007");
    EXPECT_EQ(RaisedAttr(*raised, "limit"), "128");
    EXPECT_EQ(request_->GetScopeStack().GetDepth(), 128) << "the stack is unchanged";
  }
  request_->PopScope();
  request_->PushScope(scope.get());
  EXPECT_EQ(request_->GetScopeStack().GetDepth(), 128) << "popping makes room again";
}

}  // namespace
