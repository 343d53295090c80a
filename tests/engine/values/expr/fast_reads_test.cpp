// What the fast form keeps from one replay to the next changes nothing a
// caller can see: a member's entry found again while its hash is unchanged,
// and the value of the driver's last result taken back into the new result
// without count changes (and let go before anything that looks at counts).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/values/expr/expr_program.h"
#include "engine/values/expr/fast_program.h"
#include "engine/values/expr/parse_cache.h"
#include "engine/values/scopes/scope_stack.h"
#include "tests/engine/values/expr/expr_fixture.h"

namespace {

class FastReadsTest : public ExpressionTest {
 protected:
  FastReadsTest() {
    ParseCache::SetEnabled(true);
    ParseCache::ForThisThread()->Clear();
  }
  ~FastReadsTest() override { ParseCache::SetEnabled(true); }

  ScopeStack& stack() { return thread_.request->GetScopeStack(); }
  void Set(const char* name, ZenItem value) { stack().SetVariable(name, &value, true); }

  // a=1 and h={name:'x', k:5}, each in a new value of the same node.
  void SetBaseValues() {
    Set("a", ZenItem(1.0, 0));
    ZenItem hash;
    hash.SetHash();
    hash.SetHashItem(new ZenItem("x"), "name");
    hash.SetHashItem(new ZenItem(5.0, 0), "k");
    Set("h", hash);
  }

  // The variable's value now, null without one.
  ZenItemData* ValueOf(const char* name) {
    const refptr<ZenItem> found = stack().GetVariable(name, -1);
    return found ? found->GetValue() : nullptr;
  }

  // The outcome of one evaluation, and whether the fast form completed it.
  std::string Observe(const char* text) {
    const ProgramRef program = ParseCache::ForThisThread()->Find(text);
    const FastProgram* fast = program ? program->GetFastForm() : nullptr;
    const uint64_t before = fast ? fast->GetCompletedRuns() : 0;
    const Outcome outcome = Eval(text);
    const bool completed = fast && fast->GetCompletedRuns() != before;
    return outcome.value + " | " + outcome.error + " | " + outcome.debug + (completed ? " (fast)" : "");
  }

  // The parse's outcome, with the cache off.
  std::string Parsed(const char* text) {
    ParseCache::SetEnabled(false);
    const Outcome outcome = Eval(text);
    ParseCache::SetEnabled(true);
    return outcome.value + " | " + outcome.error + " | " + outcome.debug;
  }
};

// The entry a member step found is used again only while its hash keeps its
// change stamp: every change of the hash in place, or another hash, makes
// the step look the key up again, and a changed entry's holder is read as
// it is now.
TEST_F(FastReadsTest, AMemberIsFoundAgainOnlyWhileItsHashIsUnchanged) {
  const char* const texts[] = {"h.name", "h.name + h.k", "h.k * 2 + h.k"};
  struct Change {
    const char* what;
    std::function<void()> apply;
    const char* fast;  // per text: the replays after the change complete in the fast form
  };
  const auto hash = [](const char* name) {
    ZenItem value;
    value.SetHash();
    if (name) value.SetHashItem(new ZenItem(name), "name");
    value.SetHashItem(new ZenItem(7.0, 0), "k");
    return value;
  };
  const Change changes[] = {
      {"nothing", [] {}, "TFT"},
      {"name set anew", [this] { Set("h.name", ZenItem("y")); }, "TFT"},
      {"name removed", [this] { stack().DeleteVariable("h.name", true, 0); }, "FFT"},
      {"name removed and set again",
       [this] {
         stack().DeleteVariable("h.name", true, 0);
         Set("h.name", ZenItem("z"));
       },
       "TFT"},
      {"another entry added", [this] { Set("h.other", ZenItem(1.0, 0)); }, "TFT"},
      {"k removed", [this] { stack().DeleteVariable("h.k", true, 0); }, "TFF"},
      {"name's holder given another value", [this] { stack().GetVariable("h.name", -1)->SetString("w"); }, "TFT"},
      {"h replaced by another hash", [&] { Set("h", hash("q")); }, "TFT"},
      {"h replaced by a hash without name", [&] { Set("h", hash(nullptr)); }, "FFT"},
  };
  for (const Change& change : changes) {
    for (size_t t = 0; t < std::size(texts); ++t) {
      const char* text = texts[t];
      const std::string where = std::string(text) + " with " + change.what;
      SetBaseValues();
      Eval(text);
      Eval(text);  // compiled, its lookups kept and its members found
      change.apply();
      const std::string parsed = Parsed(text);
      const std::string fast = change.fast[t] == 'T' ? " (fast)" : "";
      EXPECT_EQ(Observe(text), parsed + fast) << "first replay: " << where;
      EXPECT_EQ(Observe(text), parsed + fast) << "second replay: " << where;
    }
  }
}

// After a parse whose result shares a variable's value, the next parse of
// the same driver sees that value counted and written exactly as after a
// parse that left no value: a store through a kept slot still writes in
// place, a lookup of the same value holds it once, and a value the variable
// no longer holds goes.
TEST_F(FastReadsTest, TheLastResultsValueChangesNoCountTheNextParseSees) {
  const char* const nexts[] = {"a", "a + 1", "a = 2", "a = a + 1", "x = a", "f(a)", "[a]", "h.k"};
  struct Between {
    const char* what;
    std::function<void()> apply;
  };
  const Between betweens[] = {
      {"nothing", [] {}},
      {"a set anew", [this] { Set("a", ZenItem(3.0, 0)); }},
  };
  for (const char* next : nexts) {
    for (const Between& between : betweens) {
      // What the next parse gives and leaves after `first`: its outcome,
      // whether a's value is the one before it (written in place) and its
      // count now. Nothing here holds a's value while the parse runs.
      const auto after = [&](const char* first) {
        SetBaseValues();
        Eval(first);
        between.apply();
        const ZenItemData* before = ValueOf("a");
        const std::string seen = Observe(next);
        ZenItemData* now = ValueOf("a");
        return seen + " same value " + std::to_string(now == before) + " count " + std::to_string(now->RefCount());
      };
      for (const char* text : {"a", "1", next}) {
        SetBaseValues();
        Eval(text);
        Eval(text);  // compiled, its lookups and stores kept
      }
      const std::string where = std::string(next) + " with " + between.what;
      const std::string unshared = after("1");
      EXPECT_NE(unshared.find("(fast)"), std::string::npos) << where;
      EXPECT_EQ(after("a"), unshared) << where;
      EXPECT_EQ(after("a"), unshared) << "again: " << where;
    }
  }
}

// Nothing of the last result stays with a driver but its result: a parse
// that gives another value lets go of it, and the driver's end lets go of
// the result's.
TEST_F(FastReadsTest, TheLastResultsValueGoesWithItsResult) {
  SetBaseValues();
  Eval("a");
  Eval("a");  // compiled and kept
  Eval("1");  // the pooled driver's result lets go of it
  const refptr<ZenItemData> value = ValueOf("a");
  ASSERT_EQ(value->RefCount(), 2);  // the variable's and ours
  {
    ZenLexer own;
    for (int i = 0; i < 3; ++i) {
      own.Parse("a");
      EXPECT_EQ(value->RefCount(), 3);
    }
    for (const char* other : {"1", "h.k", "b + 1", "a + 1"}) {
      own.Parse("a");
      own.Parse(other);
      EXPECT_EQ(value->RefCount(), 2) << other;
    }
    own.Parse("a");
  }
  EXPECT_EQ(value->RefCount(), 2);
}

}  // namespace
