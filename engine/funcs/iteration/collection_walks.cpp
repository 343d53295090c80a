// map and grep: an expression text evaluated once per element, with the loop
// variable bound to the element, inside an iteration scope that aliases the
// innermost scope (so the loop variable and "iter" land there and iter()
// counts the rounds).
//
// The loop variable and "iter" get their earlier values back after the walk
// (or are deleted when they had none), also when an expression fails. An
// exception leaving the walk pops the iteration scope but leaves both with
// the values of the interrupted round.
#include <utility>
#include <vector>

#include "engine/funcs/iteration/iteration_handlers.h"
#include "engine/funcs/iteration/loop_variable.h"
#include "engine/values/expr/lexer_pool.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/scopes/giter_scope.h"
#include "engine/values/scopes/scope_stack.h"

namespace iteration {
namespace {

constexpr int kLenient = -1;
constexpr int kScopesOwnStrictness = 0;

// How the loop variable and "iter" are set and deleted: a forced operation
// passes a read-only scope.
struct WalkFlags {
  bool bind_forced;
  bool restore_forced;
  bool delete_forced;
  int delete_strictness;
  int iter_delete_strictness;
};

constexpr WalkFlags kMapListFlags{true, true, true, kLenient, kLenient};
constexpr WalkFlags kMapHashFlags{false, false, true, kLenient, kLenient};
constexpr WalkFlags kGrepListFlags{true, true, true, kLenient, kLenient};
constexpr WalkFlags kGrepHashFlags{true, true, false, kScopesOwnStrictness, kScopesOwnStrictness};

// Borrowed from the fixed elements, which keep both for the whole walk.
struct Element {
  const GStr& name;
  const ZenItem& item;
};

// The elements to walk, fixed before the walk, so that an expression
// changing the collection's variable cannot move it: a list's value is held
// (a change writes a copy of a shared value), a hash's entries are copied
// (its own walk position is shared with every reader).
class Elements {
 public:
  explicit Elements(const ZenItem& collection) {
    if (const ZenHash* hash = collection.GetHash()) {
      hash->ForEach([&](const GVarNode& node) { entries_.push_back({node.GetName(), node.GetItem()}); });
      return;
    }
    held_ = collection.GetValue();
    list_ = held_ ? held_->GetList() : nullptr;
  }

  int Count() const { return list_ ? list_->GetCount() : static_cast<int>(entries_.size()); }
  Element At(int index) const {
    if (list_) {
      const ZenItem& item = *list_->PeekItem(index);
      return {item.GetName(), item};
    }
    const Entry& entry = entries_[static_cast<size_t>(index)];
    return {entry.name, *entry.item};
  }

 private:
  struct Entry {
    GStr name;
    refptr<ZenItem> item;
  };
  refptr<ZenItemData> held_;
  const ZenList* list_ = nullptr;
  std::vector<Entry> entries_;
};

// A deep copy of the variable's value as the request sees it; null when it
// does not exist.
refptr<ZenItem> SavedValue(ScopeStack& stack, const char* name) {
  const refptr<ZenItem> current = stack.GetVariable(name, kLenient);
  if (!current) return nullptr;
  refptr<ZenItem> saved = new ZenItem();
  saved->CopyValue(*current);
  return saved;
}

void GiveBack(ScopeStack& stack, const char* name, ZenItem* saved, bool restore_forced, int delete_strictness,
              bool delete_forced) {
  if (saved) {
    stack.SetVariable(name, saved, restore_forced);
  } else {
    stack.DeleteVariable(name, delete_forced, delete_strictness);
  }
}

// Rounds whose expression reads nothing but the loop variable and calls and
// stores nothing are evaluated with the element standing for the variable:
// nothing can see the variable or "iter" during such a round, so neither is
// set for it. A round the bound form leaves to the full evaluation (another
// type, an error) binds the variable as every round did; it runs the same
// program, which reads "iter" no more than the bound rounds did, so the
// steps of "iter" they left out are never seen. After the walk both get
// their earlier values back in either case.
class BoundRounds {
 public:
  BoundRounds(bool allowed, const GStr& name) : allowed_(allowed), name_(name) {}

  // After the first round evaluated in full: whether the rest may be bound.
  void Decide(ZenLexer& lexer) {
    if (decided_) return;
    decided_ = true;
    bound_ = allowed_ && lexer.CanRunBound(name_);
  }
  // Whether rounds are tried with the element first.
  bool Ready() const { return bound_; }

 private:
  const bool allowed_;
  const GStr& name_;
  bool decided_ = false;
  bool bound_ = false;
};

// How a round tried with the element standing for the variable ended.
enum class BoundRound : uint8_t {
  kNext,      // done: on to the next element
  kStop,      // done: the walk ends
  kNotBound,  // nothing done: the round binds the variable and evaluates in full
};

// One round: the element, the pooled driver and whether the driver holds
// the round's value already (a bound round); false ends the walk.
// `bindable`: whether a round evaluates one expression text; then
// `bound_round` tries a round with the element standing for the variable.
template <class Round, class TryBound>
void Walk(ZenItem& result, const PositionalArguments& arguments, const WalkFlags& flags, bool bindable,
          Round round, TryBound bound_round) {
  const Elements elements(arguments[0]);
  if (elements.Count() == 0) return;
  const ZenItem& variable = arguments[1];
  GStr name = variable.GetName();
  if (name.IsEmpty() && variable.GetType() == ZEN_STRING) name = variable.GetString();
  if (name.IsEmpty()) {
    result.SetErrorMessage("Invalid varname specification!");
    return;
  }
  ValuesThread* thread = CurrentValuesThread();
  ValuesRequest* request = thread ? thread->GetRequest() : nullptr;
  if (!request || !request->GetScopeStack().GetScope(0)) return;
  ScopeStack& stack = request->GetScopeStack();

  const refptr<ZenItem> saved_variable = SavedValue(stack, name.c_str());
  const refptr<ZenItem> saved_iter = SavedValue(stack, "iter");
  const GScope& innermost = *stack.GetScope(0);
  const refptr<GIterScope> scope =
      new GIterScope(nullptr, ".", innermost.IsStrict(), innermost.IsReadOnly(), &stack);
  scope->First();
  {
    const GScopeGuard pushed(stack, scope.get());
    PooledLexer lexer;
    LoopVariable loop_variable(stack, *scope, name, flags.bind_forced);
    // A binding that is not forced may be refused, which a bound round would not see.
    BoundRounds bound(bindable && flags.bind_forced, name);
    for (int i = 0; i < elements.Count(); ++i) {
      const Element element = elements.At(i);
      if (bound.Ready()) {
        const BoundRound tried = bound_round(element, *lexer);
        if (tried == BoundRound::kStop) break;
        if (tried == BoundRound::kNext) continue;
      }
      loop_variable.Bind(element.item);
      if (!round(element, *lexer, false)) break;
      bound.Decide(*lexer);
      scope->Next();
    }
    GiveBack(stack, "iter", saved_iter.get(), true, flags.iter_delete_strictness, true);
    GiveBack(stack, name.c_str(), saved_variable.get(), flags.restore_forced, flags.delete_strictness,
             flags.delete_forced);
  }
}

// Parses and evaluates `text`; an error becomes the result's, and false.
bool Evaluate(ZenLexer& lexer, const char* text, ZenItem& result) {
  lexer.Parse(text);
  if (!lexer.GetError()) return true;
  result.SetError(lexer.GetError().get());
  return false;
}

// One round's value into map's result, under `key`.
void Put(ZenItem& result, refptr<ZenItemData>&& value, const GStr& key, bool into_hash) {
  if (into_hash) {
    const refptr<ZenItem> holder = new ZenItem(value.get(), false);
    result.SetHashItem(holder.get(), key.c_str());
  } else {
    // The result is a fresh list of its own: the value goes straight in.
    result.GetList()->Append(std::move(value), key);
  }
}

// The value of each round goes in under the key expression's text, else
// under the element's name.
void Map(ZenItem& result, const PositionalArguments& arguments, const WalkFlags& flags, bool into_hash) {
  const char* expression = arguments[2].GetString();
  const char* key_expression = arguments.Count() > 3 ? arguments[3].GetString() : nullptr;
  // A list's map has as many elements as the list, unless a round fails.
  if (!into_hash && arguments[0].GetListCount() > 0) result.GetList()->Reserve(arguments[0].GetListCount());
  const auto round = [&](const Element& element, ZenLexer& lexer, bool evaluated) {
    if (!evaluated && !Evaluate(lexer, expression, result)) return false;
    // The round's value leaves the driver's result, which the next parse
    // empties anyway (a number kept in the holder becomes a value first).
    ZenItem& evaluated_value = lexer.GetResult();
    evaluated_value.GetValue();
    refptr<ZenItemData> value = evaluated_value.TakeValue();
    if (!key_expression) {
      Put(result, std::move(value), element.name, into_hash);
      return true;
    }
    if (!Evaluate(lexer, key_expression, result)) return false;
    const GStr key = lexer.GetResult().GetType() != ZEN_UNDEF ? GStr(lexer.GetResult().GetString()) : GStr();
    Put(result, std::move(value), key, into_hash);
    return true;
  };
  // Only the value is kept, so a bound round hands it over without the
  // driver's result holding it first. A round evaluated in full ends the
  // value rounds; the next bound one begins them again.
  bool value_rounds = false;
  const auto bound_round = [&](const Element& element, ZenLexer& lexer) {
    if (!value_rounds) lexer.BeginValueRounds();
    refptr<ZenItemData> value;
    value_rounds = lexer.RunValueRound(element.item.GetValue(), value);
    if (!value_rounds) return BoundRound::kNotBound;
    Put(result, std::move(value), element.name, into_hash);
    return BoundRound::kNext;
  };
  Walk(result, arguments, flags, !key_expression, round, bound_round);
}

// The elements whose condition is true, at most `maximum` when it is positive.
void Grep(ZenItem& result, const PositionalArguments& arguments, const WalkFlags& flags, bool into_hash) {
  const char* condition = arguments[2].GetString();
  const int maximum = arguments.Count() > 3 ? arguments[3].GetInt() : -1;
  if (maximum == 0) return;
  int taken = 0;
  const auto round = [&](const Element& element, ZenLexer& lexer, bool evaluated) {
    if (!evaluated && !Evaluate(lexer, condition, result)) return false;
    const ZenItem& holds = lexer.GetResult();
    if (holds.GetType() != ZEN_BOOL) {
      result.SetErrorMessage(GStr::Format("Grep expression evaluated to type '%s' when boolean result is required!",
                                          holds.GetTypeName())
                                 .c_str());
      return false;
    }
    if (!holds.GetBool()) return true;
    if (into_hash) {
      const refptr<ZenItem> entry = new ZenItem(element.item);
      result.SetHashItem(entry.get(), element.name.c_str());
    } else {
      result.AddToList(&element.item, element.name.c_str(), true);
    }
    return maximum < 0 || ++taken < maximum;
  };
  const auto bound_round = [&](const Element& element, ZenLexer& lexer) {
    if (!lexer.RunBound(element.item.GetValue())) return BoundRound::kNotBound;
    return round(element, lexer, true) ? BoundRound::kNext : BoundRound::kStop;
  };
  Walk(result, arguments, flags, true, round, bound_round);
}

}  // namespace

bool MapList(ZenItem& result, const PositionalArguments& arguments) {
  result.SetList();
  Map(result, arguments, kMapListFlags, false);
  return true;
}

bool MapHash(ZenItem& result, const PositionalArguments& arguments) {
  result.SetHash();
  Map(result, arguments, kMapHashFlags, true);
  return true;
}

bool GrepList(ZenItem& result, const PositionalArguments& arguments) {
  result.SetList();
  Grep(result, arguments, kGrepListFlags, false);
  return true;
}

bool GrepHash(ZenItem& result, const PositionalArguments& arguments) {
  result.SetHash();
  Grep(result, arguments, kGrepHashFlags, true);
  return true;
}

}  // namespace iteration
