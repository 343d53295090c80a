// The request's scope stack: resolving "scope::name" and relative scope
// names, the S025/S026/S027 errors, the nesting limit, the pop listener,
// kept lookups, and stores of plain words (SetWord) against SetVariable.
#include "engine/values/scopes/scope_stack.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/giter_scope.h"
#include "engine/values/scopes/gts_scope.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/values/scopes/scope_test_helpers.h"

// Stands in for a stray write into a scope's memory.
class GScopeTestAccess {
 public:
  static void FlipStrictFlag(GScope& scope) { scope.strict_ = !scope.strict_; }
};

namespace {

// A scope that never raises for missing variables, like the computed ones.
class QuietScope : public GScope {
 public:
  using GScope::GScope;
  refptr<ZenItem> GetVariable(const char*, int) override { return nullptr; }
};

// A scope whose operations fail inside the standard library.
class FailingScope : public GScope {
 public:
  using GScope::GScope;
  refptr<ZenItem> GetVariable(const char*, int) override { throw std::length_error("too long"); }
  bool SetVariable(const char*, ZenItem*, bool) override { throw std::length_error("too long"); }
  bool UnsetVariable(const char*, bool, int) override { throw std::length_error("too long"); }
};

// A scope that takes no store without raising.
class RefusingScope : public GScope {
 public:
  using GScope::GScope;
  bool SetVariable(const char*, ZenItem*, bool) override { return false; }
};

class ScopeStackTest : public ErrorTestFixture {
 protected:
  // Pushes scopes named from the bottom up, each with its name as the
  // value of its variable "x".
  void PushNamed(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      refptr<GScope> scope = new GScope(name);
      ZenItem value(name);
      scope->SetVariable("x", &value, false);
      stack_.PushScope(scope.get());
    }
  }

  std::string X(const char* name) {
    const refptr<ZenItem> found = stack_.GetVariable(name, 1);
    return found ? found->GetString() : "(null)";
  }

  ScopeStack stack_;
};

TEST_F(ScopeStackTest, NamesResolveToTheirScopes) {
  PushNamed({"global", "request", "page", "loop"});
  EXPECT_EQ(X("x"), "loop");
  EXPECT_EQ(X("X"), "loop");
  EXPECT_EQ(X("page::x"), "page");
  EXPECT_EQ(X("Global::X"), "global");
  EXPECT_EQ(X(".::x"), "loop");
  EXPECT_EQ(X("..::x"), "page");
  EXPECT_EQ(X("...::x"), "request");
  EXPECT_EQ(X(".page::x"), "page");  // a search by name that starts one below the top
  EXPECT_EQ(RaisedBy([&] { stack_.GetVariable(".loop::x", 1); }).code, "S026");
}

TEST_F(ScopeStackTest, FindScopeCountsDotsAndStartsBelowAScope) {
  PushNamed({"global", "request", "page", "loop"});
  GScope* page = stack_.FindScope("page", nullptr);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(stack_.FindScope(".", nullptr)->GetName(), "loop");
  EXPECT_EQ(stack_.FindScope("..", nullptr), page);
  EXPECT_EQ(stack_.FindScope(".", page)->GetName(), "request");
  EXPECT_EQ(stack_.FindScope("global", page)->GetName(), "global");
  EXPECT_EQ(stack_.FindScope("loop", page), nullptr);
  EXPECT_EQ(stack_.FindScope(".....", nullptr), nullptr);
  GScope elsewhere("elsewhere");
  EXPECT_EQ(stack_.FindScope("page", &elsewhere), nullptr);
  EXPECT_EQ(RaisedBy([&] { stack_.FindScope(nullptr, nullptr); }).code, "W001");
}

TEST_F(ScopeStackTest, BadNamesRaiseS025AndS026) {
  PushNamed({"page"});
  const Raised colon = RaisedBy([&] { stack_.GetVariable("X:y", 0); });
  EXPECT_EQ(colon.code, "S025");
  EXPECT_EQ(colon.Attr("var"), "X:y");
  const Raised unknown = RaisedBy([&] { stack_.SetVariable("NoSuch::y", nullptr, false); });
  EXPECT_EQ(unknown.code, "S026");
  EXPECT_EQ(unknown.Attr("var"), "NoSuch::y");
  EXPECT_EQ(unknown.Attr("scopename"), "nosuch");
  ScopeStack empty;
  const Raised none = RaisedBy([&] { empty.GetVariable("a", 0); });
  EXPECT_EQ(none.code, "S026");
  EXPECT_EQ(none.Attr("scopename"), "");
  // A '.' before the colon makes the whole name a member path of the innermost scope.
  EXPECT_EQ(RaisedBy([&] { stack_.GetVariable("a.b:c", -1); }).code, "");
}

TEST_F(ScopeStackTest, AMissingVariableIsS027AsTheStrictnessSays) {
  stack_.PushScope(new QuietScope("lenient"));
  stack_.PushScope(new QuietScope("strict", nullptr, true));
  struct Case {
    const char* name;
    int strictness;
    bool raises;
  };
  for (const Case& c : {Case{"strict::v", -1, false}, Case{"strict::v", 0, true}, Case{"strict::v", 1, true},
                        Case{"lenient::v", 0, false}, Case{"lenient::v", 1, true}, Case{"lenient::v", 0x10001, true},
                        Case{"lenient::v", 0xFFFF, false}}) {
    SCOPED_TRACE(::testing::Message() << c.name << " " << c.strictness);
    const Raised raised = RaisedBy([&] { stack_.GetVariable(c.name, c.strictness); });
    EXPECT_EQ(raised.code, c.raises ? "S027" : "");
    if (c.raises) {
      EXPECT_EQ(raised.Attr("var"), c.name);
    }
  }
}

TEST_F(ScopeStackTest, SetAndDeleteGoToTheNamedScope) {
  PushNamed({"page", "loop"});
  ZenItem value(5.0, 0);
  EXPECT_TRUE(stack_.SetVariable("Page::Order.Total", &value, false));
  EXPECT_EQ(stack_.FindScope("page", nullptr)->GetVariable("order.total", 1)->GetNumber(), 5);
  EXPECT_EQ(stack_.GetVariable("order", -1), nullptr);  // not in the innermost scope
  EXPECT_TRUE(stack_.DeleteVariable("page::order.total", false, 1));
  EXPECT_EQ(RaisedBy([&] { stack_.DeleteVariable("page::order.total", false, 1); }).code, "S041");
}

TEST_F(ScopeStackTest, StandardExceptionsAreLoggedWithTheVariableAndPassedOn) {
  stack_.PushScope(new FailingScope("broken"));
  ZenItem value(1.0, 0);
  EXPECT_THROW(stack_.GetVariable("Name", 0), std::length_error);
  EXPECT_THROW(stack_.SetVariable("other", &value, false), std::length_error);
  EXPECT_THROW(stack_.DeleteVariable("third", false, 0), std::length_error);
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("Caught std::exception 'std::length_error':\n\ttoo long\n\twhen accessing variable 'Name'\n\tat "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\twhen setting variable 'other'"), std::string::npos);
  EXPECT_NE(log.find("\twhen deleting variable 'third'"), std::string::npos);
}

TEST_F(ScopeStackTest, EveryPushAt128ScopesRaisesW007AndLeavesTheStackAsItWas) {
  const refptr<GScope> scope = new GScope("s");
  const refptr<GScope> top = new GScope("top");
  for (int i = 0; i < ScopeStack::kNestingLimit - 1; ++i) stack_.PushScope(scope.get());
  stack_.PushScope(top.get());
  for (int attempt = 0; attempt < 3; ++attempt) {
    const Raised raised = RaisedBy([&] { stack_.PushScope(scope.get()); });
    EXPECT_EQ(raised.code, "W007") << attempt;
    EXPECT_EQ(raised.Attr("limit"), "128");
    EXPECT_EQ(stack_.GetDepth(), 128);
    EXPECT_EQ(stack_.FindScope(".", nullptr), top.get()) << "the top is still the last scope pushed";
  }
  const std::string log = ErrorLog();
  const std::string line = "GHttpRequest::PushScope refused a scope beyond 128 nested scopes";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "logged once per stack";

  while (stack_.GetDepth() > 0) stack_.PopScope();
  for (int i = 0; i < ScopeStack::kNestingLimit; ++i) stack_.PushScope(scope.get());
  EXPECT_EQ(RaisedBy([&] { stack_.PushScope(scope.get()); }).code, "W007") << "again after the stack emptied";
  while (stack_.GetDepth() > 0) stack_.PopScope();
  EXPECT_EQ(scope->RefCount(), 1);
}

TEST_F(ScopeStackTest, AGuardWhosePushWasRefusedPopsNothing) {
  const refptr<GScope> scope = new GScope("s");
  for (int i = 0; i < ScopeStack::kNestingLimit; ++i) stack_.PushScope(scope.get());
  EXPECT_EQ(RaisedBy([&] { GScopeGuard guard(stack_, scope.get()); }).code, "W007");
  EXPECT_EQ(stack_.GetDepth(), 128) << "nobody else's scope was popped";
  while (stack_.GetDepth() > 0) stack_.PopScope();
}

TEST_F(ScopeStackTest, PoppingCallsTheListenerAndAnEmptyStackIsAFailedAssertion) {
  int pops = 0;
  stack_.SetPopListener([&pops] { ++pops; });
  PushNamed({"a", "b"});
  stack_.PopScope();
  stack_.PopScope();
  EXPECT_EQ(pops, 2);
  const Raised raised = RaisedBy([&] { stack_.PopScope(); });
  EXPECT_EQ(raised.code, "W001");
  EXPECT_EQ(raised.Attr("expr"), "_scopeptr!=0");
  EXPECT_EQ(pops, 2);
}

TEST_F(ScopeStackTest, AGuardPushesForItsLifetime) {
  const refptr<GScope> scope = new GScope("block");
  {
    const GScopeGuard guard(stack_, scope.get());
    EXPECT_EQ(stack_.FindScope(".", nullptr), scope.get());
    const GScopeGuard nothing(stack_, nullptr);
    EXPECT_EQ(stack_.GetDepth(), 1);
  }
  EXPECT_EQ(stack_.GetDepth(), 0);
  try {
    const GScopeGuard guard(stack_, scope.get());
    throw std::runtime_error("leaving");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(stack_.GetDepth(), 0);
}

TEST_F(ScopeStackTest, AnAliasByNameFindsItsTargetOnTheStack) {
  PushNamed({"page"});
  const refptr<GScope> alias = new GScope(nullptr, "PAGE", false, false, &stack_);
  EXPECT_EQ(alias->GetAliasTarget(), stack_.FindScope("page", nullptr));
  EXPECT_EQ(alias->GetName(), "page");
  EXPECT_STREQ(alias->GetVariable("x", 1)->GetString(), "page");
  const refptr<GScope> missing = new GScope("own", "nosuch", false, false, &stack_);
  EXPECT_EQ(missing->GetAliasTarget(), nullptr);
  EXPECT_EQ(missing->GetName(), "own");
}

void SetText(ScopeStack& stack, const char* name, const char* text) {
  ZenItem value(text);
  stack.SetVariable(name, &value, false);
}

// A kept lookup gives the holder a get would give, or nothing; it is given
// up by every push, pop and replacement, and by every insertion or removal
// in the scope, but not by a new value of the variable itself.
TEST_F(ScopeStackTest, AKeptLookupHoldsOnlyWhileNothingItReadChanged) {
  struct Case {
    const char* change;
    void (*apply)(ScopeStack&);
    bool kept;
    const char* x;  // what a get gives afterwards
  };
  const Case cases[] = {
      {"nothing", [](ScopeStack&) {}, true, "loop"},
      {"a new value of x", [](ScopeStack& stack) { SetText(stack, "x", "new"); }, true, "new"},
      {"another variable", [](ScopeStack& stack) { SetText(stack, "y", "y"); }, false, "loop"},
      {"x removed", [](ScopeStack& stack) { stack.DeleteVariable("x", false, 0); }, false, "(null)"},
      {"x removed and set again",
       [](ScopeStack& stack) {
         stack.DeleteVariable("x", false, 0);
         SetText(stack, "x", "again");
       },
       false, "again"},
      {"a scope pushed", [](ScopeStack& stack) { stack.PushScope(new GScope("inner")); }, false, "(null)"},
      {"the scope popped", [](ScopeStack& stack) { stack.PopScope(); }, false, "page"},
      {"the scope replaced",
       [](ScopeStack& stack) {
         refptr<GScope> other = new GScope("other");
         ZenItem value("other");
         other->SetVariable("x", &value, false);
         stack.ReplaceScope(0, other.get());
       },
       false, "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    while (stack_.GetDepth() > 0) stack_.PopScope();
    PushNamed({"page", "loop"});
    VariableSlot slot;
    const refptr<ZenItem> first = stack_.GetVariable("x", 0, &slot);
    ASSERT_EQ(stack_.FindKept(slot), first.get());
    c.apply(stack_);
    const refptr<ZenItem> now = stack_.GetVariable("x", -1);
    EXPECT_EQ(now ? now->GetString() : "(null)", std::string(c.x));
    ZenItem* kept = stack_.FindKept(slot);
    EXPECT_EQ(kept != nullptr, c.kept);
    if (kept) {
      EXPECT_EQ(kept, now.get());
    }
  }
}

// A name with a scope part (by name or counted from the top) is kept like
// a plain one, in the scope it resolved to, and so is a variable of a loop
// scope; a member path, an alias or a scope with a get of its own reads
// through its get every time.
TEST_F(ScopeStackTest, KeptLookupsOfScopePartsLoopScopesAndAliasesButNotOfMembersOrOwnGets) {
  PushNamed({"page", "loop"});
  ZenItem hash;
  hash.SetHash();
  hash.SetHashItem(new ZenItem("v"), "k");
  stack_.SetVariable("h", &hash, false);
  struct Case {
    const char* name;
    bool kept;
    const char* x;  // what the kept holder gives
  };
  for (const Case& c : {Case{"x", true, "loop"}, Case{"page::x", true, "page"}, Case{"..::x", true, "page"},
                        Case{".::x", true, "loop"}, Case{"loop::x", true, "loop"}, Case{"h.k", false, ""},
                        Case{"loop::h.k", false, ""}}) {
    SCOPED_TRACE(c.name);
    VariableSlot slot;
    const refptr<ZenItem> found = stack_.GetVariable(c.name, 1, &slot);
    ASSERT_NE(found, nullptr);
    ZenItem* kept = stack_.FindKept(slot);
    EXPECT_EQ(kept != nullptr, c.kept);
    if (kept) {
      EXPECT_EQ(kept, found.get());
      EXPECT_STREQ(kept->GetString(), c.x);
    }
  }
  const refptr<GScope> loop = new GArrayIterScope(stack_, "each", nullptr, false, false);
  ZenItem element("element");
  loop->SetVariable("e", &element, false);
  stack_.PushScope(loop.get());
  VariableSlot in_loop;
  ASSERT_NE(stack_.GetVariable("e", 1, &in_loop), nullptr);
  EXPECT_EQ(stack_.FindKept(in_loop), stack_.GetVariable("e", 1).get());
  stack_.PopScope();
  // An alias reads its target's variables: kept until they change. An alias
  // of an alias is not followed.
  const refptr<GScope> alias = new GScope(nullptr, "page", false, false, &stack_);
  stack_.PushScope(alias.get());
  VariableSlot through_alias;
  const refptr<ZenItem> aliased = stack_.GetVariable("x", 1, &through_alias);
  ASSERT_NE(aliased, nullptr);
  EXPECT_STREQ(aliased->GetString(), "page");
  EXPECT_EQ(stack_.FindKept(through_alias), aliased.get());
  ZenItem more("more");
  stack_.SetVariable("page::y", &more, false);
  EXPECT_EQ(stack_.FindKept(through_alias), nullptr) << "the target's variables changed";
  const refptr<GScope> alias_of_alias = new GScope(true, false, alias.get());
  stack_.PushScope(alias_of_alias.get());
  VariableSlot through_two;
  ASSERT_NE(stack_.GetVariable("x", 1, &through_two), nullptr);
  EXPECT_EQ(stack_.FindKept(through_two), nullptr);
  stack_.PopScope();
  refptr<GScope> derived = new QuietScope("quiet");
  stack_.PushScope(derived.get());
  VariableSlot in_derived;
  EXPECT_EQ(stack_.GetVariable("x", -1, &in_derived), nullptr);
  EXPECT_EQ(stack_.FindKept(in_derived), nullptr);
}

// A kept lookup of a scope part gives what resolving the name gives after
// each change: a scope of that name pushed above it (shadowing), the scope
// moved to another place, the variable removed or set anew, a scope of
// another name pushed or popped above.
TEST_F(ScopeStackTest, AKeptLookupOfAScopePartFollowsTheNameAsAGetResolvesIt) {
  struct Case {
    const char* change;
    void (*apply)(ScopeStack&);
    bool kept;
    const char* x;  // what a get of "page::x" gives afterwards
  };
  const Case cases[] = {
      {"nothing", [](ScopeStack&) {}, true, "page"},
      {"a new value of x", [](ScopeStack& stack) { SetText(stack, "page::x", "new"); }, true, "new"},
      {"x removed", [](ScopeStack& stack) { stack.DeleteVariable("page::x", false, 0); }, false, "(null)"},
      {"x removed and set again",
       [](ScopeStack& stack) {
         stack.DeleteVariable("page::x", false, 0);
         SetText(stack, "page::x", "again");
       },
       false, "again"},
      {"another page scope pushed above",
       [](ScopeStack& stack) {
         refptr<GScope> shadow = new GScope("page");
         ZenItem value("shadow");
         shadow->SetVariable("x", &value, false);
         stack.PushScope(shadow.get());
       },
       false, "shadow"},
      {"a scope of another name pushed above", [](ScopeStack& stack) { stack.PushScope(new GScope("inner")); }, false,
       "page"},
      {"the top scope popped", [](ScopeStack& stack) { stack.PopScope(); }, false, "page"},
      {"the page scope moved to the top",
       [](ScopeStack& stack) {
         const refptr<GScope> loop = stack.GetScope(0);
         const refptr<GScope> page = stack.GetScope(1);
         stack.PopScope();
         stack.PopScope();
         stack.PushScope(loop.get());
         stack.PushScope(page.get());
       },
       false, "page"},
      {"the page scope replaced",
       [](ScopeStack& stack) {
         refptr<GScope> other = new GScope("page");
         ZenItem value("other");
         other->SetVariable("x", &value, false);
         stack.ReplaceScope(1, other.get());
       },
       false, "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    while (stack_.GetDepth() > 0) stack_.PopScope();
    PushNamed({"global", "page", "loop"});
    VariableSlot slot;
    const refptr<ZenItem> first = stack_.GetVariable("page::x", 0, &slot);
    ASSERT_EQ(stack_.FindKept(slot), first.get());
    c.apply(stack_);
    const refptr<ZenItem> now = stack_.GetVariable("page::x", -1);
    EXPECT_EQ(now ? now->GetString() : "(null)", std::string(c.x));
    ZenItem* kept = stack_.FindKept(slot);
    EXPECT_EQ(kept != nullptr, c.kept);
    if (kept) {
      EXPECT_EQ(kept, now.get());
    }
  }
}

// The variables of every scope on the stack, top first: key, holder name,
// type, text and span.
std::string Contents(ScopeStack& stack) {
  std::string seen;
  for (int depth = 0; depth < stack.GetDepth(); ++depth) {
    GScope* scope = stack.GetScope(depth);
    seen += "[" + scope->GetName().str() + "]";
    for (refptr<GVarNode> node = scope->FirstVariable(); node; node = scope->NextVariable()) {
      const ZenItem* item = node->GetItem().get();
      seen += " " + node->GetName().str() + ":";
      if (!item) continue;
      seen += "'" + item->GetName().str() + "'" + (item->HasName() ? "" : "(none)") + " " + item->GetTypeName() + " " +
              item->GetString() + " " + std::to_string(item->GetSourceStart()) + "-" +
              std::to_string(item->GetSourceEnd()) + "/" + std::to_string(item->GetSourceLine());
    }
  }
  return seen;
}

// A store of one lower-case word leaves every kind of innermost scope as
// SetVariable leaves it: the same variables, holder names, values and spans,
// the same answer, error or exception.
TEST_F(ScopeStackTest, AStoreOfAWordIsTheStoreOfSetVariableInEveryKindOfScope) {
  struct Case {
    const char* scope;
    GScope* (*make)(ScopeStack& stack);
  };
  const Case cases[] = {
      {"empty plain", [](ScopeStack&) { return new GScope("top"); }},
      {"plain holding x",
       [](ScopeStack&) {
         GScope* scope = new GScope("top");
         ZenItem old("old");
         old.SetSource(1, 2, 3);
         scope->SetVariable("x", &old, false);
         return scope;
       }},
      {"plain holding x renamed",
       [](ScopeStack&) {
         GScope* scope = new GScope("top");
         ZenItem old("old");
         scope->SetVariable("x", &old, false);
         scope->GetVariable("x", 0)->SetNumber(4, 0);  // a setter drops the holder's name
         return scope;
       }},
      {"plain holding others",
       [](ScopeStack&) {
         GScope* scope = new GScope("top");
         ZenItem other(1.0, 0);
         for (const char* name : {"a", "x2", "b"}) scope->SetVariable(name, &other, false);
         return scope;
       }},
      {"read-only", [](ScopeStack&) { return new GScope("fixed", nullptr, false, true); }},
      {"strict", [](ScopeStack&) { return new GScope("strict", nullptr, true); }},
      {"alias of the scope below", [](ScopeStack& stack) { return new GScope(false, false, stack.GetScope(0)); }},
      {"read-only alias", [](ScopeStack& stack) { return new GScope(false, true, stack.GetScope(0)); }},
      {"derived", [](ScopeStack&) -> GScope* { return new QuietScope("quiet"); }},
      {"shared between threads", [](ScopeStack&) -> GScope* { return new GTSScope("shared", false, false, false); }},
      {"refusing", [](ScopeStack&) -> GScope* { return new RefusingScope("locked"); }},
      {"failing", [](ScopeStack&) -> GScope* { return new FailingScope("broken"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    const auto store = [&](bool word) {
      ScopeStack stack;
      stack.PushScope(new GScope("below"));
      stack.PushScope(refptr<GScope>(c.make(stack)).get());
      ZenItem holder(2.5, 1);
      holder.SetSource(0, 7, 1);
      const GStr name("x");
      holder.SetName(&name);  // as the expression names the holder
      std::string seen;
      try {
        const bool stored = word ? stack.SetWord(GStr("x"), holder) : stack.SetVariable("x", &holder, false);
        seen = stored ? "stored" : "refused";
      } catch (GFatalExc* raised) {
        seen = "raised " + raised->GetError()->GetCode().str();
        delete raised;
      } catch (const std::length_error& failed) {
        seen = std::string("exception ") + failed.what();
      }
      return seen + Contents(stack);
    };
    EXPECT_EQ(store(true), store(false));
  }
  // The failing scope's exception is logged with the variable's name either way.
  EXPECT_NE(ErrorLog().find("\twhen setting variable 'x'"), std::string::npos);
}

// A store keeps the variable's holder: whoever holds it sees the new value,
// a holder sharing the old value keeps that, and the holder the store was
// given is not kept.
TEST_F(ScopeStackTest, AStoreOfAWordKeepsTheHolderAndLeavesSharersAlone) {
  PushNamed({"page"});
  const refptr<ZenItem> variable = stack_.GetVariable("x", 1);
  const ZenItem sharer(*variable);
  const GStr name("x");
  ZenItem holder(7.0, 0);
  holder.SetName(&name);
  ASSERT_TRUE(stack_.SetWord(GStr("x"), holder));
  EXPECT_EQ(stack_.GetVariable("x", 1).get(), variable.get());
  EXPECT_EQ(variable->GetNumber(), 7);
  EXPECT_EQ(variable->GetName(), "x");
  EXPECT_STREQ(sharer.GetString(), "page");
  holder.SetNumber(8, 0);  // an in-place change of the given holder
  EXPECT_EQ(variable->GetNumber(), 7);
}

// The slot a store keeps finds the stored holder until the scopes or the
// scope's variables change; only plain scopes give one.
TEST_F(ScopeStackTest, AStoreOfAWordKeepsItsSlotOnlyInAPlainScope) {
  PushNamed({"page"});
  const GStr name("y");
  ZenItem holder(1.0, 0);
  holder.SetName(&name);
  VariableSlot slot;
  ASSERT_TRUE(stack_.SetWord(GStr("y"), holder, &slot));  // a new variable
  const refptr<ZenItem> stored = stack_.GetVariable("y", 1);
  EXPECT_EQ(stack_.FindKept(slot), stored.get());
  ASSERT_TRUE(stack_.SetWord(GStr("y"), holder, &slot));  // replaced: the same node
  EXPECT_EQ(stack_.FindKept(slot), stored.get());
  SetText(stack_, "z", "z");
  EXPECT_EQ(stack_.FindKept(slot), nullptr);

  stack_.PushScope(new QuietScope("quiet"));
  VariableSlot in_derived;
  ASSERT_TRUE(stack_.SetWord(GStr("y"), holder, &in_derived));
  EXPECT_EQ(stack_.FindKept(in_derived), nullptr);
  stack_.PushScope(new GScope(false, false, stack_.GetScope(0)));
  VariableSlot through_alias;
  ASSERT_TRUE(stack_.SetWord(GStr("y"), holder, &through_alias));
  EXPECT_EQ(stack_.FindKept(through_alias), nullptr);
}

TEST_F(ScopeStackTest, AStoreOfAWordChecksTheInnermostScope) {
  EXPECT_EQ(RaisedBy([&] {
              ZenItem holder;
              stack_.SetWord(GStr("x"), holder);
            }).code,
            "S026");
  const refptr<GScope> top = new GScope("top");
  stack_.PushScope(top.get());
  GScopeTestAccess::FlipStrictFlag(*top);
  ZenItem holder(1.0, 0);
  EXPECT_EQ(RaisedBy([&] { stack_.SetWord(GStr("x"), holder); }).code, "W012");
  EXPECT_EQ(top->FindVariable("x"), nullptr);
}

}  // namespace
