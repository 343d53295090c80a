// Stores replayed from the parse cache, where a store keeps where it put
// the variable, leave everything as a parse leaves it: the variables (value,
// holder name, span, order), holders that held the variable or shared its
// old value, read-only, derived and alias scopes, errors and exceptions,
// whatever changed the scopes between two evaluations.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/expr/expr_program.h"
#include "engine/values/expr/fast_program.h"
#include "engine/values/expr/lexer_pool.h"
#include "engine/values/expr/parse_cache.h"
#include "engine/values/expr/zen_lexer.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/operators/zen_operators.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/gts_scope.h"
#include "engine/values/scopes/scope_stack.h"
#include "engine/values/serial/zen_serial.h"
#include "tests/fakes/fake_values_thread.h"

namespace {

// A holder's name, type, serial form, span and precision.
std::string Show(const ZenItem& holder) {
  std::string seen = "'" + holder.GetName().str() + "'" + (holder.HasName() ? "" : "(none)") + " ";
  AppendSerial(seen, holder);
  return seen + " " + std::to_string(holder.GetSourceStart()) + "-" + std::to_string(holder.GetSourceEnd()) + "/" +
         std::to_string(zenop::GetSourceLine(holder)) + " p" + std::to_string(zenop::GetPrecision(holder));
}

class AssignmentReplayTest : public ::testing::Test {
 protected:
  ~AssignmentReplayTest() override { ParseCache::SetEnabled(true); }

  // The stage's request, also while the thread has none.
  ScopeStack& stack() { return request_->GetScopeStack(); }
  void Set(const char* name, ZenItem value) { stack().SetVariable(name, &value, true); }

  // A fresh stage: scope "var" holding a=1, s='abc', x=5, h={k:1}.
  void NewStage() {
    thread_.request = request_;
    while (stack().GetDepth() > 0) stack().PopScope();
    held_.clear();
    shared_.clear();
    var_ = new GScope("var");
    stack().PushScope(var_.get());
    Set("a", ZenItem(1.0, 0));
    Set("s", ZenItem("abc"));
    Set("x", ZenItem(5.0, 0));
    ZenItem hash;
    hash.SetHash();
    hash.SetHashItem(new ZenItem(1.0, 0), "k");
    Set("h", hash);
  }

  // The result or error of one evaluation, then every scope's variables and
  // what the held holders show.
  std::string Evaluate(const char* text) {
    std::string seen;
    try {
      PooledLexer lexer;
      lexer->Parse(text);
      seen = "result " + Show(lexer->GetResult());
      if (const refptr<GErrMsg>& error = lexer->GetError()) {
        const ErrorAttribute* message = error->Attributes().Find("errmsg");
        seen += " error " + error->GetCode().str() + " [" + (message ? message->text.str() : "") + "]";
      }
    } catch (GFatalExc* raised) {
      const std::unique_ptr<GFatalExc> owned(raised);
      seen = "raised " + owned->GetError()->GetCode().str();
    }
    for (int depth = 0; depth < stack().GetDepth(); ++depth) {
      GScope* scope = stack().GetScope(depth);
      seen += "\n  [" + scope->GetName().str() + "]";
      for (refptr<GVarNode> node = scope->FirstVariable(); node; node = scope->NextVariable()) {
        seen += " " + node->GetName().str() + "=" + (node->GetItem() ? Show(*node->GetItem()) : "(no holder)") + ";";
      }
    }
    for (const refptr<ZenItem>& held : held_) seen += "\n  held " + Show(*held);
    for (const ZenItem& shared : shared_) seen += "\n  sharing " + Show(shared);
    return seen;
  }

  // What a caller sees through a stage on which `text` is evaluated twice,
  // then `between` changes something, then `text` is evaluated twice more.
  std::string Transcript(const char* text, const std::function<void()>& between, bool cached) {
    ParseCache::SetEnabled(true);
    ParseCache::ForThisThread()->Clear();
    ParseCache::SetEnabled(cached);
    NewStage();
    std::string seen = Evaluate(text);
    seen += "\n" + Evaluate(text);
    between();
    seen += "\n" + Evaluate(text);
    seen += "\n" + Evaluate(text);
    return seen;
  }

  // How many replays of `text` the fast form completed.
  static uint64_t FastRuns(const char* text) {
    const ProgramRef program = ParseCache::ForThisThread()->Find(text);
    const FastProgram* fast = program ? program->GetFastForm() : nullptr;
    return fast ? fast->GetCompletedRuns() : 0;
  }

  FakeValuesThread thread_;
  const refptr<FakeValuesRequest> request_ = thread_.request;
  refptr<GScope> var_;
  std::vector<refptr<ZenItem>> held_;  // variables' own holders, taken between
  std::vector<ZenItem> shared_;        // holders sharing a variable's value then
};

// Every store text against every change between evaluations, with the
// cache off and on: the same transcript. `fast`: the last evaluation of the
// text in the cached run completes in the fast form, with no change between.
TEST_F(AssignmentReplayTest, ReplayedStoresLeaveWhatAParseLeaves) {
  struct Text {
    const char* text;
    bool fast;
  };
  const Text texts[] = {
      {"x = a + 1", true},
      {"x = 2.50", true},
      {"x = true", true},
      {"x = 'abc'", true},
      {"x = s + 'x'", true},
      {"x = a", true},
      {"x = x", true},
      {"x = x * 2", true},
      {"x = [a, 1]", true},
      {"x = h", true},
      {"y = a + 1", true},  // a new variable, then replaced
      {"\xE5r = 1", true},  // a name with a scanner letter
      {"X = a + 1", true},
      {"x = y = a + 1", false},
      {"var::x = a + 1", true},
      {"h.k = a + 1", false},
      {"x += 1", false},
      {"x++", false},
      {"x = 1/0", false},
      {"x = nope(1)", false},
  };
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"nothing", [] {}},
      {"x held, its value shared",
       [this] {
         held_.push_back(stack().GetVariable("x", -1));
         shared_.push_back(ZenItem(*held_.back()));
       }},
      {"x's value shared by another variable",
       [this] {
         ZenItem copy(*stack().GetVariable("x", -1));
         Set("other", copy);
       }},
      {"the last result kept",
       [this] {
         PooledLexer lexer;
         lexer->Parse("x");
         shared_.push_back(lexer->GetResult());
       }},
      {"x's holder renamed by a setter", [this] { stack().GetVariable("x", -1)->SetNumber(9, 0); }},
      {"x set to a list",
       [this] {
         ZenItem list;
         list.SetList();
         Set("x", list);
       }},
      {"x set to a hash",
       [this] {
         ZenItem hash;
         hash.SetHash();
         Set("x", hash);
       }},
      {"x removed", [this] { stack().DeleteVariable("x", true, 0); }},
      {"another variable added", [this] { Set("z", ZenItem(3.0, 0)); }},
      {"a read-only scope pushed", [this] { stack().PushScope(new GScope("fixed", nullptr, false, true)); }},
      {"a derived scope pushed",
       [this] { stack().PushScope(refptr<GScope>(new GTSScope("derived", false, false, false)).get()); }},
      {"an alias pushed", [this] { stack().PushScope(new GScope(false, false, var_.get())); }},
      {"a read-only alias pushed", [this] { stack().PushScope(new GScope(false, true, var_.get())); }},
      {"the scope popped and pushed again",
       [this] {
         stack().PopScope();
         stack().PushScope(var_.get());
       }},
      {"the scope replaced",
       [this] {
         var_ = new GScope("other");
         stack().ReplaceScope(0, var_.get());
       }},
      {"no request", [this] { thread_.request = nullptr; }},
  };
  for (const Text& text : texts) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(text.text) + " / " + change.what);
      const std::string parsed = Transcript(text.text, change.apply, false);
      EXPECT_EQ(Transcript(text.text, change.apply, true), parsed);
    }
    SCOPED_TRACE(text.text);
    Transcript(text.text, [] {}, true);
    thread_.request = request_;
    const uint64_t before = FastRuns(text.text);
    Evaluate(text.text);
    EXPECT_EQ(FastRuns(text.text) - before, text.fast ? 1u : 0u);
  }
}

// The figures themselves, for the plain case: the variable's own holder
// takes the value with the assignment's span and its name, replay after
// replay, and what shared an old value keeps it.
TEST_F(AssignmentReplayTest, AReplayedStoreGivesTheVariableTheValueAndTheAssignmentsSpan) {
  NewStage();
  const refptr<ZenItem> variable = stack().GetVariable("x", -1);
  double old = 5;
  for (int replay = 0; replay < 4; ++replay) {
    SCOPED_TRACE(replay);
    const ZenItem before(*variable);
    Set("a", ZenItem(replay + 0.5, 1));
    Evaluate("\n x = a + 1");
    EXPECT_EQ(stack().GetVariable("x", -1).get(), variable.get());
    EXPECT_EQ(variable->GetName(), "x");
    EXPECT_EQ(variable->GetNumber(), replay + 1.5);
    EXPECT_EQ(zenop::GetPrecision(*variable), 1);
    // From the name's start to the end of "1", on the name's line.
    EXPECT_EQ(variable->GetSourceStart(), 2);
    EXPECT_EQ(variable->GetSourceEnd(), 11);
    EXPECT_EQ(zenop::GetSourceLine(*variable), 1);
    EXPECT_EQ(before.GetNumber(), old);
    old = variable->GetNumber();
  }
  EXPECT_GE(FastRuns("\n x = a + 1"), 2u);
}

}  // namespace
