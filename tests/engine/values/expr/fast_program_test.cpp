// The fast form of compiled expressions gives what the full replay gives,
// whatever the variables hold at each replay, and leaves every case it does
// not handle (other types, errors, missing or unkept variables, derived
// scopes) to the full replay.
#include "engine/values/expr/fast_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/expr/expr_program.h"
#include "engine/values/expr/lexer_pool.h"
#include "engine/values/expr/parse_cache.h"
#include "engine/values/expr/zen_lexer.h"
#include "engine/values/operators/zen_operators.h"
#include "engine/values/scopes/giter_scope.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/gts_scope.h"
#include "engine/values/scopes/scope_stack.h"
#include "engine/values/serial/zen_serial.h"
#include "tests/fakes/fake_function_registry.h"
#include "tests/fakes/fake_values_thread.h"

namespace {

std::string Describe(const GErrMsg& error) {
  const ErrorAttribute* message = error.Attributes().Find("errmsg");
  return " error " + error.GetCode().str() + " [" + (message ? message->text.str() : "") + "] " +
         error.GetDebugInfo().str();
}

// Everything a caller can read of an evaluation's outcome.
std::string Outcome(const char* text) {
  try {
    PooledLexer lexer;
    lexer->Parse(text);
    const ZenItem& result = lexer->GetResult();
    std::string seen;
    AppendSerial(seen, result);
    seen += " type " + std::to_string(result.GetType()) + " name '" + result.GetName().str() + "'" +
            (result.HasName() ? "" : " (none)") + " span " + std::to_string(result.GetSourceStart()) + "-" +
            std::to_string(result.GetSourceEnd()) + " line " + std::to_string(zenop::GetSourceLine(result)) +
            " precision " + std::to_string(zenop::GetPrecision(result)) + " text '" + result.GetString() + "'";
    if (const refptr<GErrMsg>& error = lexer->GetError()) seen += Describe(*error);
    return seen;
  } catch (GFatalExc* raised) {
    const std::unique_ptr<GFatalExc> owned(raised);
    return "raised" + Describe(*owned->GetError());
  }
}

// How many replays of `text` the fast form completed (the text is cached).
uint64_t FastRuns(const char* text) {
  const ProgramRef program = ParseCache::ForThisThread()->Find(text);
  EXPECT_TRUE(program) << text;
  const FastProgram* fast = program ? program->GetFastForm() : nullptr;
  EXPECT_TRUE(fast) << text;
  return fast ? fast->GetCompletedRuns() : 0;
}

class FastProgramTest : public ::testing::Test {
 protected:
  FastProgramTest() {
    ParseCache::SetEnabled(true);
    ParseCache::ForThisThread()->Clear();
    stack().PushScope(var_.get());
    // f(x...) logs its arguments and gives a copy of the first; keep(x)
    // also keeps its result holder, as a function may.
    registry_.Register("f", "f(any...)", [this](ZenItem& result, ZenItem& arguments) {
      std::string serial;
      AppendSerial(serial, arguments);
      calls_ += "f" + serial + " name " + result.GetName().str() + ";";
      if (arguments.GetListCount() > 0) result.CopyValue(*arguments.GetListItem(0));
      return true;
    });
    registry_.Register("keep", "keep(any)", [this](ZenItem& result, ZenItem& arguments) {
      kept_.push_back(&result);
      result.SetNumber(arguments.GetListCount(), 0);
      return true;
    });
    // hold(x...) keeps its argument holder, the list value and each element
    // holder, with what they held at the call.
    registry_.Register("hold", "hold(any...)", [this](ZenItem& result, ZenItem& arguments) {
      Held held{&arguments, arguments.GetValue(), {}, Elements(arguments)};
      for (int i = 0; i < arguments.GetListCount(); ++i) held.elements.push_back(arguments.GetListItem(i));
      held_.push_back(std::move(held));
      result.SetNumber(arguments.GetListCount(), 0);
      return true;
    });
  }
  ~FastProgramTest() override { ParseCache::SetEnabled(true); }

  // Each element's name and value.
  static std::string Elements(const ZenItem& list) {
    std::string seen;
    for (int i = 0; i < list.GetListCount(); ++i) {
      const refptr<ZenItem> element = list.GetListItem(i);
      seen += "'" + element->GetName().str() + "'" + (element->HasName() ? "" : " (none)") + "=";
      AppendSerial(seen, *element);
      seen += ";";
    }
    return seen;
  }

  struct Held {
    refptr<ZenItem> arguments;
    refptr<ZenItemData> list;
    std::vector<refptr<ZenItem>> elements;
    std::string then;  // Elements() at the call
  };

  ScopeStack& stack() { return thread_.request->GetScopeStack(); }
  void Set(const char* name, ZenItem value) { stack().SetVariable(name, &value, true); }

  // a=1, b=2.5, s='abc', t=true, h={name:'x', k:5}, l=[1, 2]; the values
  // of a new variable are new values in the same nodes.
  void SetBaseValues() {
    Set("a", ZenItem(1.0, 0));
    Set("b", ZenItem(2.5, 1));
    Set("s", ZenItem("abc"));
    Set("t", ZenItem(true));
    Set("h", Hash(true));
    Set("l", List());
  }

  static ZenItem Hash(bool with_name) {
    ZenItem hash;
    hash.SetHash();
    if (with_name) hash.SetHashItem(new ZenItem("x"), "name");
    hash.SetHashItem(new ZenItem(5.0, 0), "k");
    return hash;
  }

  static ZenItem List() {
    ZenItem list;
    list.SetList();
    for (int i = 1; i <= 2; ++i) {
      const ZenItem element(static_cast<double>(i), 0);
      list.AddToList(&element, i == 1 ? "name" : nullptr, true);
    }
    return list;
  }

  // What a variable is made to hold before the replays of a row.
  std::map<std::string, std::function<void(const char*)>> Kinds() {
    return {
        {"number", [this](const char* name) { Set(name, ZenItem(3.25, 2)); }},
        {"zero", [this](const char* name) { Set(name, ZenItem(0.0, 0)); }},
        {"half", [this](const char* name) { Set(name, ZenItem(0.5, 1)); }},
        {"text", [this](const char* name) { Set(name, ZenItem("3")); }},
        {"bool", [this](const char* name) { Set(name, ZenItem(false)); }},
        {"hash", [this](const char* name) { Set(name, Hash(true)); }},
        {"hash without name", [this](const char* name) { Set(name, Hash(false)); }},
        {"list", [this](const char* name) { Set(name, List()); }},
        {"undef", [this](const char* name) { Set(name, ZenItem()); }},
        {"missing", [this](const char* name) { stack().DeleteVariable(name, true, 0); }},
        {"read-only scope",
         [this](const char*) { stack().PushScope(new GScope("fixed", nullptr, false, true)); }},
        {"derived",
         [this](const char* name) {
           // A scope over the variables that computes its reads: never kept.
           const refptr<GTSScope> derived = new GTSScope("derived", false, false, false);
           ZenItem value(4.0, 0);
           derived->SetVariable(name, &value, true);
           stack().PushScope(derived.get());
         }},
    };
  }

  // The calls logged and the variables, since the last look.
  std::string Effects() {
    std::string seen = "calls " + calls_ + " variables ";
    calls_.clear();
    for (refptr<GVarNode> node = var_->FirstVariable(); node; node = var_->NextVariable()) {
      seen += node->GetName().str() + "=";
      AppendSerial(seen, *node->GetItem());
      seen += ";";
    }
    return seen;
  }

  // What `observe` sees of `text` parsed without the cache, then twice
  // from the cache: the replays see the same, and the second completes in
  // the fast form exactly when `fast` says so.
  static void ExpectReplaysAsParsed(const char* text, const std::function<std::string()>& observe,
                                    const std::string& where, bool fast) {
    ParseCache::SetEnabled(false);
    const std::string parsed = observe();
    ParseCache::SetEnabled(true);
    EXPECT_EQ(observe(), parsed) << "first replay: " << where;
    const uint64_t before = FastRuns(text);
    EXPECT_EQ(observe(), parsed) << "second replay: " << where;
    EXPECT_EQ(FastRuns(text) - before, fast ? 1u : 0u) << where;
  }

  FakeValuesThread thread_;
  FakeFunctionRegistry registry_;
  refptr<GScope> var_ = new GScope("var");
  std::string calls_;
  std::vector<refptr<ZenItem>> kept_;
  std::vector<Held> held_;
};

TEST_F(FastProgramTest, WhatAFunctionKeepsOfItsArgumentsStaysAsItWasThroughLaterReplays) {
  const char* const texts[] = {
      "hold(a, s, 'x', 2)",
      "hold(S, H.name, A + 1, MiXed)",  // names lowered for the elements
      "hold([a, b], t, h.k)",
      "hold()",
  };
  for (const char* text : texts) {
    SetBaseValues();
    held_.clear();
    for (int replay = 0; replay < 4; ++replay) {
      Set("a", ZenItem(static_cast<double>(replay), 0));
      Set("s", ZenItem(std::string(replay, 'z').c_str()));
      Set("mixed", ZenItem(replay % 2 == 0));
      Outcome(text);
    }
    EXPECT_GE(FastRuns(text), 3u) << text;  // the replays after the first parse
    ASSERT_EQ(held_.size(), 4u) << text;
    for (size_t i = 0; i < held_.size(); ++i) {
      const Held& held = held_[i];
      const std::string where = std::string(text) + " call " + std::to_string(i);
      EXPECT_EQ(Elements(*held.arguments), held.then) << where;
      EXPECT_EQ(held.arguments->GetValue(), held.list.get()) << where;
      ZenItem list(held.list.get(), false);
      EXPECT_EQ(Elements(list), held.then) << where;
      ASSERT_EQ(static_cast<int>(held.elements.size()), list.GetListCount()) << where;
      for (size_t e = 0; e < held.elements.size(); ++e) {
        EXPECT_EQ(held.elements[e].get(), list.GetListItem(static_cast<int>(e)).get()) << where << " element " << e;
      }
      if (i > 0) {
        EXPECT_NE(held.list.get(), held_[i - 1].list.get()) << where;
      }
    }
    for (const Held& held : held_) {
      for (const refptr<ZenItem>& element : held.elements) {
        const std::string name = element->GetName().str();
        EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            << text << ": " << name;
      }
    }
  }
}

TEST_F(FastProgramTest, ReplaysFollowTheVariablesWhateverTheyHoldAndLeaveTheRestToTheFullReplay) {
  struct Row {
    const char* text;
    const char* variable;
    const char* kind;
    bool fast;  // the second replay after the change completes in the fast form
  };
  const Row rows[] = {
      {"a", "a", "number", true},
      {"a", "a", "text", true},
      {"a", "a", "bool", true},
      {"a", "a", "hash", true},
      {"a", "a", "list", true},
      {"a", "a", "undef", false},  // a variable without value reads as a new undef
      {"a", "a", "missing", false},
      {"a", "a", "derived", false},
      {"a*2+b/3", "a", "number", true},
      {"a*2+b/3", "a", "text", false},
      {"a*2+b/3", "a", "bool", false},
      {"a*2+b/3", "a", "list", false},
      {"a*2+b/3", "a", "undef", false},
      {"a*2+b/3", "b", "missing", false},
      {"a*2+b/3", "b", "zero", true},
      {"a / b", "b", "zero", false},
      {"a / b", "b", "half", true},
      {"a % b", "b", "number", true},
      {"a % b", "b", "half", false},
      {"a - b % 2", "a", "bool", false},
      {"s + 'x'", "s", "text", true},
      {"s + 'x'", "s", "number", false},
      {"s + 'x'", "s", "list", false},
      {"s + 'x'", "s", "missing", false},
      {"'x' + s + s", "s", "text", true},
      {"a < b && s == 'abc'", "a", "number", true},
      {"a < b && s == 'abc'", "a", "text", false},
      {"a < b && s == 'abc'", "s", "number", false},
      {"a < b && s == 'abc'", "s", "undef", false},
      {"a == b || t", "a", "bool", false},
      {"a == b || t", "b", "number", true},
      {"t == false && t != true", "t", "bool", true},
      {"t || a", "t", "bool", false},
      {"s >= 'abd'", "s", "text", true},
      {"h.name", "h", "hash", true},
      {"h.name", "h", "hash without name", false},
      {"h.name", "h", "list", false},
      {"h.name", "h", "text", false},
      {"h.name", "h", "missing", false},
      {"h.k * 2 + h.k", "h", "hash without name", true},
      {"h.name + s", "s", "text", true},
      {"(a + 1) * (b - 2)", "b", "number", true},
      {"( a )", "a", "list", true},
      {"('abc')", "a", "number", true},
      {"1 + 2 * 3", "a", "number", true},
      {"true && false", "a", "number", true},
      {"\n a \n + \n b", "b", "number", true},
      {"t ? a * 2 : -b", "t", "bool", true},
      {"t ? a * 2 : -b", "t", "number", false},
      {"t ? a * 2 : -b", "b", "text", false},
      {"a >= 1 && b < 10 && h.name != 'y' ? a * 2 : -b", "a", "number", true},
      {"a >= 1 && b < 10 && h.name != 'y' ? a * 2 : -b", "h", "hash without name", false},
      {"!a + 1", "a", "number", true},
      {"!a + 1", "a", "half", true},
      {"!a + 1", "a", "text", false},
      {"!t || !a", "a", "bool", true},
      {"!t || !a", "a", "number", false},
      {"-a", "a", "bool", false},
      {"f(a, s + 'x', h.name, 2)", "a", "number", true},
      {"f(a, s + 'x', h.name, 2)", "a", "missing", false},
      {"f(a, s + 'x', h.name, 2)", "s", "list", false},
      {"f()", "a", "number", true},
      {"f([a, [b]], (s))", "b", "hash", true},
      {"keep(a)", "a", "text", true},
      {"nope(a)", "a", "number", true},  // unknown: the call's error, reported
      {"[a, 'x', t]", "t", "bool", true},
      {"x = a + 1", "a", "number", true},
      {"x = a + 1", "a", "text", false},
      {"x = a", "a", "hash", true},
      {"x = 'abc'", "a", "number", true},
      {"x = s + 'x'", "s", "text", true},
      {"x = [a, b]", "b", "number", true},
      {"x = a", "a", "missing", false},
      {"x = a", "a", "read-only scope", false},
      {"x = 1", "a", "read-only scope", true},  // the store's error, reported
      // Conversions, read as operands.
      {"(string) a + 'x'", "a", "half", true},
      {"(string) a + 'x'", "a", "bool", true},
      {"(string) a + 'x'", "a", "list", false},
      {"(string) a + 'x'", "a", "missing", false},
      {"(int) a * 2", "a", "text", true},
      {"(int) a * 2", "a", "number", true},
      {"(num) s + 1", "s", "text", true},
      {"(num) s + 1", "s", "bool", true},
      {"!(bool) a", "a", "number", true},
      {"(bool) a || t", "a", "zero", true},
      // Hashes of keyed entries.
      {"{k => a, N => s + 'x'}", "a", "number", true},
      {"{k => a, N => s + 'x'}", "a", "list", true},
      {"{k => a, N => s + 'x'}", "s", "number", false},
      {"{k => a, k => b}", "b", "text", true},
      {"{k => {j => a}, n => [a]}", "a", "hash", true},
      {"x = {id => a, name => 'Item <' + (string) a + '>', price => a * 1.25}", "a", "number", true},
      {"x = {id => a, name => 'Item <' + (string) a + '>', price => a * 1.25}", "a", "text", false},
      // Stores into a list variable's elements.
      {"l[a - 1] = {k => a}", "l", "list", true},
      {"l[a - 1] = {k => a}", "a", "number", true},
      {"l[a - 1] = {k => a}", "a", "text", false},
      {"l[a - 1] = {k => a}", "l", "hash", false},
      {"l[a - 1] = {k => a}", "l", "read-only scope", false},  // not in the innermost scope
      {"l[a] = b", "a", "text", true},
      {"l[a] = b", "a", "bool", false},
      {"l[a] = b", "a", "number", true},
      {"l[a] = b", "a", "missing", false},
  };
  const auto kinds = Kinds();
  for (const Row& row : rows) {
    SetBaseValues();
    Outcome(row.text);  // compiled; the lookups keep their slots
    kinds.at(row.kind)(row.variable);
    const std::string where = std::string(row.text) + " with " + row.variable + " " + row.kind;

    Effects();
    const auto observe = [&] {
      std::string seen = Outcome(row.text);
      return seen + Effects();
    };
    ExpectReplaysAsParsed(row.text, observe, where, row.fast);

    if (std::string(row.kind) == "derived" || std::string(row.kind) == "read-only scope") stack().PopScope();
  }
}

TEST_F(FastProgramTest, OnlyTextsOfTheSupportedOperationsHaveAFastForm) {
  struct Row {
    const char* text;
    bool fast;
  };
  const Row rows[] = {
      {"a", true},
      {"h.name", true},
      {"a*2+b/3 - a % 2", true},
      {"s + 'x'", true},
      {"a < b && s == 'abc' || !t", true},
      {"a <= b && s != 'abc' || t", true},
      {"(a)", true},
      {"", false},                 // no result
      {"length(s)", true},         // a call as the last operation
      {"x = a + 1", true},         // a store as the last operation
      {"f(a) + 1", false},         // a call before the last operation
      {"x = y = 1", false},
      {"x = 1, y", false},
      {"h.name = 1", false},
      {"f(x: 1)", false},
      {"a += 1", false},
      {"a ? 1 : 2", true},
      {"-a", true},
      {"a ? f(1) : 2", false},
      {"(int) a", false},          // a conversion keeps the name: only as an operand
      {"(int) a + 1", true},
      {"(strict) a + 1", false},
      {"(date) a + 1", false},
      {"f((string) a)", false},
      {"{k => a, n => s}", true},
      {"{k => a, s}", false},
      {"f(k => 1)", false},
      {"[k => 1]", false},
      {"l[0] = 1", true},
      {"l[a - 1] = {k => a}", true},
      {"l[0] += 1", false},
      {"l[0][1] = 1", false},
      {"h.k[0] = 1", false},
      {"l{'k'} = 1", false},
      {"var::rows[iter - 1] = {id => iter, name => 'Item <' + (string)iter + '> & \"best\"', price => iter * 1.25}",
       true},
      {"a & b", false},
      {"a << 1", false},
      {"$s", false},
      {"l[0]", false},
      {"h{'name'}", false},
      {"a++", false},
      {"/x+/", false},
      {"0x10 + 1", true},
      {"#2026-01-01#", false},
      {"[a, b]", true},
      {"{a, b}", false},
      {"a +", false},              // a syntax error
      {"a b", false},
  };
  for (const Row& row : rows) {
    Outcome(row.text);
    const ProgramRef program = ParseCache::ForThisThread()->Find(row.text);
    ASSERT_TRUE(program) << row.text;
    EXPECT_EQ(program->GetFastForm() != nullptr, row.fast) << row.text;
  }
}

// Variables named with a scope part, of outer scopes and of loop scopes are
// read in the fast form too, and found as a parse finds them after the
// stack or the variables change: a scope of the same name pushed above
// (shadowing), a scope popped (the name no longer resolves, or to another
// scope), the variable removed or changed, a loop scope pushed above.
TEST_F(FastProgramTest, ScopePartsAndOuterScopesAreFoundAsAParseFindsThem) {
  const char* const texts[] = {"var::a + 1", "var::a * page::a", "var::s + page::s", "var::h.name", "a + var::a"};
  struct Change {
    const char* what;
    std::function<void()> apply;
    const char* fast;  // per text: the second replay after the change completes in the fast form
  };
  const auto push = [this](const refptr<GScope>& scope, double a, const char* s) {
    ZenItem number(a, 0), text(s);
    scope->SetVariable("a", &number, true);
    scope->SetVariable("s", &text, true);
    stack().PushScope(scope.get());
  };
  const Change changes[] = {
      {"nothing", [] {}, "TTTTT"},
      {"var::a changed", [this] { Set("var::a", ZenItem(3.25, 2)); }, "TTTTT"},
      {"var::a removed", [this] { stack().DeleteVariable("var::a", true, 0); }, "FFTTF"},
      {"a var scope pushed above", [&] { push(new GScope("var"), 4, "v"); }, "TTTFT"},
      {"page popped", [this] { stack().PopScope(); }, "TFFTT"},
      {"page popped and pushed again",
       [this] {
         const refptr<GScope> page = stack().GetScope(0);
         stack().PopScope();
         stack().PushScope(page.get());
       },
       "TTTTT"},
      {"a loop scope pushed above", [&] { push(new GArrayIterScope(stack(), "each", nullptr, false, false), 9, "l"); },
       "TTTTT"},
  };
  for (const Change& change : changes) {
    for (size_t t = 0; t < std::size(texts); ++t) {
      const char* text = texts[t];
      const std::string where = std::string(text) + " with " + change.what;
      while (stack().GetDepth() > 1) stack().PopScope();
      SetBaseValues();
      push(new GScope("page"), 7, "p");
      Outcome(text);  // compiled; the lookups keep their slots
      change.apply();
      Effects();
      const auto observe = [&] {
        std::string seen = Outcome(text);
        return seen + Effects();
      };
      ExpectReplaysAsParsed(text, observe, where, change.fast[t] == 'T');
    }
  }
  while (stack().GetDepth() > 1) stack().PopScope();
}

// A result named by a variable or member path keeps its name wherever it
// goes after the fast form gave it: held past the next parse of its driver,
// past the driver's return to the pool and past the driver itself, copied,
// while the cache drops the program it came from.
TEST_F(FastProgramTest, AResultKeepsItsNameWhereverItGoes) {
  SetBaseValues();
  struct Case {
    const char* text;
    const char* name;
  };
  for (const Case& c : {Case{"a", "a"}, Case{"h.name", "h.name"}, Case{"var::s", "var::s"}}) {
    SCOPED_TRACE(c.text);
    Outcome(c.text);
    Outcome(c.text);  // the slots are kept now
    const uint64_t before = FastRuns(c.text);
    refptr<ZenItem> pooled, next_parse, destroyed;
    ZenItem copy;
    {
      PooledLexer lexer;
      lexer->Parse(c.text);
      pooled = &lexer->GetResult();
      copy = lexer->GetResult();
    }
    ZenLexer own;
    own.Parse(c.text);
    next_parse = &own.GetResult();
    own.Parse("b");
    {
      auto lexer = std::make_unique<ZenLexer>();
      lexer->Parse(c.text);
      destroyed = &lexer->GetResult();
    }
    EXPECT_EQ(FastRuns(c.text), before + 3);
    ParseCache::ForThisThread()->Clear();
    for (int i = 0; i < 3; ++i) Outcome(("s + '" + std::to_string(i) + "'").c_str());
    for (const ZenItem* result : {pooled.get(), next_parse.get(), destroyed.get(), &copy}) {
      EXPECT_EQ(result->GetName().str(), c.name);
      EXPECT_TRUE(result->HasName());
    }
  }
}

// A text the fast form joined is filled again on a later replay only when
// nothing but the program holds it: whoever took it (a copy of the result,
// a stored variable, a function's arguments, a list) keeps what it read,
// and each replay gives what a parse gives, whatever the texts' lengths.
TEST_F(FastProgramTest, AJoinedTextStaysAsItWasForWhoeverHoldsIt) {
  const char* const texts[] = {"s + 'x'", "'<' + s + '>'", "x = s + 'x'", "hold(s + 'x')", "[s + 'x', s + s]"};
  const std::string long_text(300, 'q');  // beyond what a step keeps
  const std::string lengths[] = {"abc", "ab", "abcdefgh", long_text, "", "q", "abcdefgh", "a"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    SetBaseValues();
    held_.clear();
    Outcome(text);  // compiled; the lookups keep their slots
    Outcome(text);  // a new variable's store keeps its slot
    struct Kept {
      refptr<ZenItemData> value;
      std::string then;
    };
    std::vector<Kept> kept;
    const auto serial = [](ZenItemData* value) {
      std::string seen;
      AppendSerial(seen, ZenItem(value, false));
      return seen;
    };
    const uint64_t before = FastRuns(text);
    for (size_t i = 0; i < std::size(lengths); ++i) {
      Set("s", ZenItem(lengths[i].c_str()));
      ParseCache::SetEnabled(false);
      const std::string parsed = Outcome(text);
      ParseCache::SetEnabled(true);
      PooledLexer lexer;
      lexer->Parse(text);
      const ZenItem& result = lexer->GetResult();
      std::string seen;
      AppendSerial(seen, result);
      EXPECT_EQ(seen, Outcome(text).substr(0, seen.size())) << i;
      if (i % 2 == 0) kept.push_back(Kept{result.GetValue(), serial(result.GetValue())});  // every other result taken
      if (const refptr<GVarNode> x = var_->FindVariable("x")) {
        kept.push_back(Kept{x->GetItem()->GetValue(), serial(x->GetItem()->GetValue())});
      }
      EXPECT_EQ(Outcome(text), parsed) << i;
    }
    EXPECT_EQ(FastRuns(text) - before, 3 * std::size(lengths)) << "every replay was fast";
    for (const Kept& taken : kept) EXPECT_EQ(serial(taken.value.get()), taken.then);
    for (const Held& held : held_) EXPECT_EQ(Elements(*held.arguments), held.then);
  }
}

// A lookup whose slot is given up (the stack changed) finds a one-word name
// again in the innermost scope at once; a name with a scope part, a word
// the innermost scope does not hold plainly, or a lookup without request is
// left to the full replay, and the next replay after its refill is fast.
TEST_F(FastProgramTest, LookupsThatAreNotKeptAreFoundAgainOrLeftToTheFullReplay) {
  SetBaseValues();
  const auto fast_once = [&](const char* text, const char* where) {
    ParseCache::SetEnabled(false);
    const std::string parsed = Outcome(text);
    ParseCache::SetEnabled(true);
    const uint64_t before = FastRuns(text);
    EXPECT_EQ(Outcome(text), parsed) << text << " " << where;
    return FastRuns(text) - before == 1;
  };
  const auto stack_changed = [&] {
    const refptr<GScope> top = stack().GetScope(0);
    stack().PopScope();
    stack().PushScope(top.get());
  };
  for (const char* text : {"a + 1", "var::a + 1"}) {
    Outcome(text);  // compiled
    Outcome(text);
  }

  stack_changed();
  EXPECT_TRUE(fast_once("a + 1", "in a scope pushed again"));
  EXPECT_FALSE(fast_once("var::a + 1", "in a scope pushed again"));
  EXPECT_TRUE(fast_once("var::a + 1", "after its refill"));

  // A new scope of the same name, as a procedure call makes one per call.
  const refptr<GScope> call = new GScope("var");
  ZenItem number(5.5, 1);
  call->SetVariable("a", &number, true);
  stack().PushScope(call.get());
  EXPECT_TRUE(fast_once("a + 1", "in a new scope above"));
  stack().PopScope();
  EXPECT_TRUE(fast_once("a + 1", "after it was popped"));

  stack().PushScope(new GScope("empty"));
  EXPECT_FALSE(fast_once("a + 1", "missing from the innermost scope"));
  stack().PopScope();
  stack().PushScope(new GArrayIterScope(stack(), "each", nullptr, false, false));
  EXPECT_FALSE(fast_once("a + 1", "below a loop scope"));
  stack().PopScope();

  thread_.request = nullptr;
  const uint64_t before = FastRuns("a + 1");
  ParseCache::SetEnabled(false);
  const std::string parsed = Outcome("a + 1");
  ParseCache::SetEnabled(true);
  EXPECT_EQ(Outcome("a + 1"), parsed);
  EXPECT_EQ(FastRuns("a + 1"), before);
}

}  // namespace

// A store into an element changes the variable (a missing or scalar one
// becomes a list, a hash raises), so each observation starts from the same
// values: the parse, then the replay that compiles, then the fast replay.
TEST_F(FastProgramTest, AStoreIntoAnElementGivesWhatTheParseGivesWhateverTheVariableHeld) {
  struct Row {
    const char* text;
    const char* kind;  // what l holds
    bool fast;
  };
  const Row rows[] = {
      {"l[a - 1] = {k => a, n => (string) a + 'x'}", "list", true},
      {"l[a - 1] = {k => a, n => (string) a + 'x'}", "missing", false},
      {"l[a - 1] = {k => a, n => (string) a + 'x'}", "undef", false},
      {"l[a - 1] = {k => a, n => (string) a + 'x'}", "text", true},
      {"l[a - 1] = {k => a, n => (string) a + 'x'}", "number", true},
      {"l[a - 1] = {k => a, n => (string) a + 'x'}", "bool", true},
      {"l[a - 1] = {k => a, n => (string) a + 'x'}", "hash", false},
      {"l[5] = s", "list", true},
      {"l[-1] = s", "list", true},
      {"l[1] = s", "list", true},
      {"l[2] = s", "list", true},  // one past the end: appended
      {"l[3] = s", "list", true},
      {"l[0] = s", "list shared with m", true},
      {"l[2] = a + 1", "list shared with m", true},
      {"ro::l[0] = s", "list in a read-only scope", true},
      {"l['Name'] = s", "list", true},
      {"l['a.b'] = s", "list", true},
      {"l[b] = s + 'x'", "list", true},
      {"l[t] = s", "list", false},
  };
  auto kinds = Kinds();
  kinds["list shared with m"] = [this](const char*) {
    Set("m", ZenItem(var_->FindVariable("l")->GetItem()->GetValue(), false));
  };
  // A scope of its own that takes no stores, holding a list l; pushed for
  // its row's observations, so that the lookup keeps where it found l.
  const refptr<GScope> read_only = new GScope("ro", nullptr, false, true);
  kinds["list in a read-only scope"] = [&](const char*) {
    ZenItem list = List();
    read_only->SetVariable("l", &list, true);
  };
  for (const Row& row : rows) {
    const std::string where = std::string(row.text) + " with l " + row.kind;
    const bool pushed = std::string(row.kind) == "list in a read-only scope";
    if (pushed) stack().PushScope(read_only.get());
    const auto observe = [&] {
      SetBaseValues();
      kinds.at(row.kind)("l");
      Effects();
      const std::string seen = Outcome(row.text);
      return seen + Effects();
    };
    ExpectReplaysAsParsed(row.text, observe, where, row.fast);
    if (pushed) stack().PopScope();
  }
}
