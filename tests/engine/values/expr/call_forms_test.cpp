// A registry's two calling forms (arguments as a list value, or in order)
// give a caller the same: the same texts evaluated with a registry that
// offers the positional form and with one that offers only the list form,
// parsed, compiled, replayed and replayed again while the variables change,
// show the same results, errors, spans, lines, calls, exceptions and what
// the functions kept of their arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/expr/expr_program.h"
#include "engine/values/expr/fast_program.h"
#include "engine/values/expr/lexer_pool.h"
#include "engine/values/expr/parse_cache.h"
#include "engine/values/expr/zen_lexer.h"
#include "engine/values/operators/zen_operators.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"
#include "engine/values/serial/zen_serial.h"
#include "tests/fakes/fake_function_registry.h"
#include "tests/fakes/fake_values_thread.h"

namespace {

std::string Serial(const ZenItem& holder) {
  std::string out;
  AppendSerial(out, holder);
  return out;
}

// A holder's name, type and serial form.
std::string Content(const ZenItem& holder) {
  return "'" + holder.GetName().str() + "'" + (holder.HasName() ? "" : "(none)") + " " + holder.GetTypeName() + " " +
         Serial(holder);
}

// The same with its span.
std::string Show(const ZenItem& holder) {
  return Content(holder) + " " + std::to_string(holder.GetSourceStart()) + "-" +
         std::to_string(holder.GetSourceEnd());
}

std::string Describe(const GErrMsg& error) {
  std::string shown = error.GetCode().str();
  for (const char* attribute : {"errmsg", "badfunc", "func", "stack"}) {
    const ErrorAttribute* found = error.Attributes().Find(attribute);
    if (found) shown += std::string(" ") + attribute + "=[" + found->text.str() + "]";
  }
  return shown + " debug=[" + error.GetDebugInfo().str() + "]";
}

// What a function kept of its arguments, and what they showed at the call.
struct Kept {
  std::vector<refptr<const ZenItem>> holders;
  std::vector<ZenItem> copies;
  refptr<ZenItem> list;  // the list form's
  std::string then;
};

// One scope stack with variables and a registry whose functions each take
// one of the two forms, offering the positional form or not.
class Stage {
 public:
  explicit Stage(bool positional) {
    registry_.OfferPositional(positional);
    thread_.line = 10;
    thread_.request->GetScopeStack().PushScope(var_.get());
    // p(x...): logs each argument, gives a copy of the first.
    registry_.RegisterPositional("p", "p(any...)", [this](ZenItem& result, const PositionalArguments& arguments) {
      calls_ += "p(";
      for (int i = 0; i < arguments.Count(); ++i) calls_ += Show(arguments[i]) + ";";
      calls_ += ") result " + Show(result) + "\n";
      if (arguments.Count() > 0) {
        result.CopyValue(arguments[0]);
      } else {
        result.SetUndef();
      }
      return true;
    });
    // l(x...): the same, taking a list.
    registry_.Register("l", "l(any...)", [this](ZenItem& result, ZenItem& arguments) {
      calls_ += "l" + Show(arguments) + " [";
      for (int i = 0; i < arguments.GetListCount(); ++i) calls_ += Show(*arguments.GetListItem(i)) + ";";
      calls_ += "] result " + Show(result) + "\n";
      result.SetNumber(arguments.GetListCount(), 0);
      return true;
    });
    // pick(number) and pick(string,string), positional; anything else is S005.
    registry_.RegisterPositional("pick", "pick(number)", [](ZenItem& result, const PositionalArguments& arguments) {
      if (arguments.Count() != 1 || arguments[0].GetType() != ZEN_NUMBER) return false;
      result.SetNumber(arguments[0].GetNumber() * 10, 0);
      return true;
    });
    registry_.RegisterPositional("pick", "pick(string,string)",
                                 [](ZenItem& result, const PositionalArguments& arguments) {
                                   if (arguments.Count() != 2 || arguments[1].GetType() != ZEN_STRING) return false;
                                   result.SetString(arguments[1].GetString());
                                   return true;
                                 });
    // grow(x...): a list function that adds to its list and accepts nothing.
    registry_.Register("grow", "grow(any...)", [](ZenItem&, ZenItem& arguments) {
      const ZenItem added("more");
      arguments.AddToList(&added, "extra", true);
      return false;
    });
    // fails(x...): its own error; boom(): an exception of its own.
    registry_.RegisterPositional("fails", "fails(any...)", [](ZenItem&, const PositionalArguments& arguments) -> bool {
      const refptr<GErrMsg> error = new GErrMsg('S', 4);
      error->SetAttr("errmsg", GStr::Format("failed with %d", arguments.Count()));
      throw new GFuncExc(error.get());
    });
    registry_.RegisterPositional("boom", "boom()", [](ZenItem&, const PositionalArguments&) -> bool {
      throw std::runtime_error("boom");
    });
    // where(): the thread's line during the call; untouched(): leaves the
    // result as the call hands it over.
    registry_.RegisterPositional("where", "where()", [this](ZenItem& result, const PositionalArguments&) {
      result.SetNumber(thread_.line, 0);
      return true;
    });
    registry_.RegisterPositional("untouched", "untouched(any...)",
                                 [](ZenItem&, const PositionalArguments&) { return true; });
    // keep(x...) keeps its argument holders and copies of them; keeplist
    // keeps its list and the list's elements.
    registry_.RegisterPositional("keep", "keep(any...)", [this](ZenItem& result, const PositionalArguments& arguments) {
      Kept kept;
      for (int i = 0; i < arguments.Count(); ++i) {
        kept.holders.push_back(&arguments[i]);
        kept.copies.emplace_back(arguments[i]);
        kept.then += Content(arguments[i]) + ";";
      }
      kept_.push_back(std::move(kept));
      result.SetNumber(arguments.Count(), 0);
      return true;
    });
    registry_.Register("keeplist", "keeplist(any...)", [this](ZenItem& result, ZenItem& arguments) {
      Kept kept;
      kept.list = &arguments;
      for (int i = 0; i < arguments.GetListCount(); ++i) {
        kept.holders.push_back(arguments.GetListItem(i).get());
        kept.then += Content(*arguments.GetListItem(i)) + ";";
      }
      kept.then += " list " + Content(arguments);
      kept_.push_back(std::move(kept));
      result.SetNumber(arguments.GetListCount(), 0);
      return true;
    });
    // keepresult(x): keeps the holder it was given for its result, once set.
    registry_.RegisterPositional("keepresult", "keepresult(any)",
                                 [this](ZenItem& result, const PositionalArguments& arguments) {
                                   if (arguments.Count() != 1) return false;
                                   const int start = result.GetSourceStart(), line = result.GetSourceLine();
                                   result.CopyValue(arguments[0]);
                                   // The span the call leaves it with.
                                   result.SetSource(start, arguments.GetSourceEnd(), line);
                                   Kept kept;
                                   kept.holders.push_back(&result);
                                   kept.then = Content(result) + ";";
                                   kept_.push_back(std::move(kept));
                                   return true;
                                 });
    // nest(x): evaluates its own text twice more inside itself, then logs
    // its argument as it reads after that.
    registry_.RegisterPositional("nest", "nest(any)", [this](ZenItem& result, const PositionalArguments& arguments) {
      if (arguments.Count() != 1) return false;
      std::string inner = "none";
      if (nesting_ < 2) {
        ++nesting_;
        PooledLexer lexer;
        lexer->Parse("nest(s)");
        inner = Show(lexer->GetResult());
        --nesting_;
      }
      calls_ += "nest " + std::to_string(nesting_) + " inner " + inner + " argument " + Show(arguments[0]) + "\n";
      result.SetNumber(nesting_, 0);
      return true;
    });
  }

  // Variables for the run `run`: different values every time.
  void SetVariables(int run) {
    Set("a", ZenItem(static_cast<double>(run), 0));
    Set("b", ZenItem(2.5 + run, 1));
    Set("s", ZenItem(std::string(static_cast<size_t>(run) + 1, 'z').c_str()));
    Set("t", ZenItem(run % 2 == 0));
    ZenItem hash;
    hash.SetHash();
    hash.SetHashItem(new ZenItem(std::to_string(run).c_str()), "name");
    Set("h", hash);
  }

  // Everything the evaluation of `text` shows.
  std::string Observe(const char* text) {
    std::string seen;
    try {
      PooledLexer lexer;
      lexer->Parse(text);
      const ZenItem& result = lexer->GetResult();
      seen += "result " + Show(result) + " line " + std::to_string(zenop::GetSourceLine(result)) + " precision " +
              std::to_string(zenop::GetPrecision(result)) + "\n";
      if (const refptr<GErrMsg>& error = lexer->GetError()) seen += "error " + Describe(*error) + "\n";
    } catch (const std::exception& raised) {
      seen += std::string("std::exception ") + raised.what() + "\n";
    }
    seen += "calls " + calls_ + "line " + std::to_string(thread_.line) + "\nvariables ";
    for (refptr<GVarNode> node = var_->FirstVariable(); node; node = var_->NextVariable()) {
      seen += node->GetName().str() + "=" + Serial(*node->GetItem()) + ";";
    }
    calls_.clear();
    return seen + "\n";
  }

  // How many holders share the value of variable `name`.
  int ValueReferences(const char* name) const {
    const refptr<GVarNode> node = var_->FindVariable(name);
    return node && node->GetItem()->GetValue() ? node->GetItem()->GetValue()->RefCount() : 0;
  }

  // The calls of `name` that came in the positional form.
  int PositionalCalls(const char* name) { return registry_.positional_calls[name]; }

  // What the kept arguments show now, against what they showed at the call.
  std::string KeptNow() const {
    std::string seen;
    for (const Kept& kept : kept_) {
      std::string now;
      for (const refptr<const ZenItem>& holder : kept.holders) now += Content(*holder) + ";";
      if (kept.list) now += " list " + Content(*kept.list);
      seen += (now == kept.then ? "as at the call: " : "changed since the call: ") + now + " copies:";
      for (const ZenItem& copy : kept.copies) seen += " " + Content(copy);
      seen += "\n";
    }
    return seen;
  }

 private:
  void Set(const char* name, ZenItem value) { var_->SetVariable(name, &value, true); }

  FakeValuesThread thread_;
  FakeFunctionRegistry registry_;
  refptr<GScope> var_ = new GScope("var");
  std::string calls_;
  std::vector<Kept> kept_;
  int nesting_ = 0;
};

struct CallCase {
  const char* text;
  // Runs of the fast form among the three with the cache: all of them (the
  // variables are found again in the innermost scope however they changed
  // in between), or none.
  uint64_t fast_runs;
};

const CallCase kCallCases[] = {
    // Positional arguments of every kind the fast form passes.
    {"p(a, s, 'x', 2, true, b)", 3},
    {"p(h.name, a + 1, s + 'y', -a, !t, a < 2)", 3},
    {"p([a, 1], [])", 3},
    {"p()", 3},
    {"l(a, s, 'x', 2)", 3},
    {"l()", 3},
    {"untouched(a)", 3},
    {"p(t ? s : 'no')", 3},
    // Named arguments, nested calls, a call inside an operation.
    {"p(n => a, s)", 0},
    {"l(k => 1, a)", 0},
    {"p(p(a), l(s))", 0},
    {"1 + pick(a)", 0},
    {"x = p(s)", 0},
    {"p(p(a), [p(b)], l(s))", 0},
    {"p(a, p(n => 1))", 0},
    {"p(s, n => a)", 0},
    {"p(a).x", 0},
    {"p(1, p(a / 0))", 0},
    {"p(a, b / 0) + p(s)", 0},
    {"s.p(a)", 0},
    {"[p(a), [p()], a]", 0},
    {"s.l()", 0},
    {"p(S, H.Name, A + 1)", 3},
    {"l(S, H.name)", 3},
    // The overloads, unknown functions, errors of arguments and functions.
    {"pick(a)", 3},
    {"pick('a', s)", 3},
    {"pick('a')", 3},
    {"pick(a, 1, t)", 3},
    {"nosuch(a, 's', [1])", 3},
    {"Nosuch()", 3},
    {"grow(1, s)", 3},
    {"fails(a, s)", 3},
    {"p(1 / 0)", 0},
    {"p(a / 0)", 0},
    {"p(missing)", 0},
    {"(strict) p(missing)", 0},
    {"boom()", 3},
    // The call line in a text of several lines.
    {"\n\n where()", 3},
    {"1 +\n\n where()", 0},
    // Functions that keep their arguments.
    {"keep(a, s, 'x', 2, h.name, s + '!')", 3},
    {"keeplist(a, s, 'x', 2, h.name, s + '!')", 3},
    {"keep()", 3},
    {"keepresult(s)", 3},
    // A function evaluating its own call's text again inside the call.
    {"nest(s)", 3},
};

// The runs of `text` on a new stage: parsed without the cache, then
// compiled, replayed and replayed again, the variables changing before each
// when `vary`; what the functions kept comes last.
struct Transcript {
  std::vector<std::string> runs;
  std::string kept;
  uint64_t fast_runs = 0;
  int positional_calls_of_p = 0;

  Transcript(const char* text, bool positional, bool vary) {
    Stage stage(positional);
    ParseCache::SetEnabled(false);
    stage.SetVariables(0);
    runs.push_back(stage.Observe(text));
    ParseCache::SetEnabled(true);
    ParseCache::ForThisThread()->Clear();
    for (int run = 1; run <= 3; ++run) {
      stage.SetVariables(vary ? run : 0);
      runs.push_back(stage.Observe(text));
    }
    const ProgramRef program = ParseCache::ForThisThread()->Find(text);
    const FastProgram* fast = program ? program->GetFastForm() : nullptr;
    fast_runs = fast ? fast->GetCompletedRuns() : 0;
    positional_calls_of_p = stage.PositionalCalls("p");
    stage.SetVariables(4);
    kept = stage.KeptNow();
  }
};

TEST(CallForms, ThePositionalFormGivesWhatTheListFormGivesEveryWay) {
  for (const CallCase& row : kCallCases) {
    const Transcript list(row.text, false, true);
    const Transcript positional(row.text, true, true);
    ASSERT_EQ(positional.runs.size(), list.runs.size());
    for (size_t run = 0; run < list.runs.size(); ++run) {
      EXPECT_EQ(positional.runs[run], list.runs[run]) << row.text << " run " << run;
    }
    EXPECT_EQ(positional.kept, list.kept) << row.text;
    EXPECT_EQ(positional.fast_runs, row.fast_runs) << row.text;
    EXPECT_EQ(list.fast_runs, positional.fast_runs) << row.text;
  }
}

TEST(CallForms, EachFormGivesTheSameWithAndWithoutTheCache) {
  for (const CallCase& row : kCallCases) {
    for (const bool positional : {false, true}) {
      const Transcript transcript(row.text, positional, false);
      for (size_t run = 1; run < transcript.runs.size(); ++run) {
        EXPECT_EQ(transcript.runs[run], transcript.runs[0]) << row.text << " run " << run << " positional " << positional;
      }
    }
  }
}

TEST(CallForms, CallsPassTheirArgumentsInOrderUnlessOneIsNamed) {
  // Calls of p in the four runs (parsed without the cache, then compiled
  // and replayed twice), the fast form's and the full replay's alike.
  const struct {
    const char* text;
    int positional;
  } cases[] = {
      {"p(a)", 4},
      {"1 + p(a)", 4},
      {"x = p(s)", 4},
      {"p(p(a), [p(b)], l(s))", 12},
      {"p(a, p(n => 1))", 4},
      {"p(n => a, s)", 0},
      {"p(s, n => a)", 0},
      {"p('k' => a)", 0},
      {"(p)(a)", 0},  // no call: a syntax error
      {"p(a / 0)", 0},
      {"p(a, b / 0)", 0},
      {"p(1, p(a / 0))", 0},
      {"p(a).x", 4},
      {"p(a, (s) + 'x')", 4},
      {"s.p(a)", 0},  // a method of a text: p(s, a) through the list form
      {"[p(a), [p()]]", 8},
  };
  for (const auto& row : cases) {
    const Transcript transcript(row.text, true, false);
    EXPECT_EQ(transcript.positional_calls_of_p, row.positional) << row.text << "\n" << transcript.runs[1];
  }
}

TEST(CallForms, KeptArgumentsStayAsTheyWereAtTheCall) {
  for (const char* text :
       {"keep(a, s, 'x', 2, h.name, s + '!')", "keeplist(a, s, 'x', 2, h.name, s + '!')", "keepresult(s)"}) {
    for (const bool positional : {false, true}) {
      const Transcript transcript(text, positional, true);
      EXPECT_EQ(transcript.kept.find("changed since"), std::string::npos) << text << "\n" << transcript.kept;
      EXPECT_EQ(std::count(transcript.kept.begin(), transcript.kept.end(), '\n'), 4) << text << "\n"
                                                                                     << transcript.kept;
    }
  }
}

TEST(CallForms, NoHolderOfACallKeepsAVariablesValueAfterTheParse) {
  // Only the variable holds its value once the parse returned, whichever
  // way the call ran (without the cache, compiled, replayed twice).
  for (const char* text : {"untouched(s, h.name, a)", "untouched(s) + 1", "p(s, 1)", "pick(s, s)", "fails(s)"}) {
    Stage stage(true);
    stage.SetVariables(1);
    for (const bool cached : {false, true, true, true}) {
      ParseCache::SetEnabled(cached);
      stage.Observe(text);
      EXPECT_EQ(stage.ValueReferences("s"), 1) << text << " cached " << cached;
      EXPECT_EQ(stage.ValueReferences("a"), 1) << text << " cached " << cached;
    }
    ParseCache::SetEnabled(true);
    ParseCache::ForThisThread()->Clear();
  }
}

}  // namespace
