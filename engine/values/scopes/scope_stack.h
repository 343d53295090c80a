// ScopeStack: the scopes a request sees, innermost on top, and the
// resolution of variable names against them.
//
// A name "scope::path" addresses the scope of that (lower-case) name,
// searched from the top; a name without "::" goes to the innermost scope.
// Scope names "." (the innermost), ".." (the one below) and so on count
// scopes from the top; n leading dots before a name start the search n
// scopes below the top. A single ':' ("x:y") is S025, an unknown scope
// S026; a get that finds nothing is S027 when strict. Strictness is taken
// as a signed 16-bit value: above 0 strict, 0 the scope's own flag, below 0
// never.
//
// The stack holds 128 scopes: every push beyond them raises W007 and is not
// made, so the stack stays as it was (the first refusal of a stack is also
// written to the error log). Every scope visited by a push, pop or lookup
// passes its self-check (GScope::CheckSanity, W012). Each pop calls the pop
// listener (the request moves its CPU time into the statistics there).
//
// A std::exception from a scope's get, set or delete is written to the
// error log with the variable's name and the script location, then passed on.
//
// Kept lookups: a caller that reads the same name again and again (a
// compiled expression) may keep where a get found it (VariableSlot). Every
// push, pop and replacement gives the stack a new change stamp, and every
// insertion or removal gives the scope's variables one (change_stamp.h), so
// a slot whose stamps are still those it saw finds the same node as a get
// would: the same scopes stand in the same places, so the name resolves to
// the same scope, through the same scopes and their self-checks.
//
// Used by the thread of its request only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/refptr.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/scopes/gscope.h"

class ZenItem;

// Where a get of a name without members (with or without a scope part)
// found its variable: a node of a scope whose get reads nothing but its own
// variables (GScope::GetKeepableVariables), `index` places up from the
// bottom of the stack. Filled by ScopeStack::GetVariable and by the stores
// of ScopeStack::SetWord, read by ScopeStack::FindKept; empty at first.
struct VariableSlot {
  const ScopeStack* stack = nullptr;
  uint64_t stack_stamp = 0;
  int index = 0;
  const GScope* scope = nullptr;
  const ZenHash* variables = nullptr;
  uint64_t variables_stamp = 0;
  const GVarNode* node = nullptr;
};

class ScopeStack {
 public:
  static constexpr int kNestingLimit = 128;

  ScopeStack();
  ScopeStack(const ScopeStack&) = delete;
  ScopeStack& operator=(const ScopeStack&) = delete;
  ~ScopeStack();

  // Takes a reference to the scope (not null).
  void PushScope(GScope* scope);
  // Drops the innermost scope; popping an empty stack is a failed assertion.
  void PopScope();
  int GetDepth() const { return depth_; }
  // The scope `depth` entries below the top (0: the innermost), or null.
  GScope* GetScope(int depth) const;
  // Puts `scope` (not null) in the place of the one `depth` entries below
  // the top; nothing when there is none.
  void ReplaceScope(int depth, GScope* scope);

  // The scope of a lower-case name or dotted form; with `below`, the search
  // starts under that scope (null when it is not on the stack).
  GScope* FindScope(const char* name, const GScope* below) const;

  // With a `slot`, it keeps where the variable was found when it may (see
  // VariableSlot).
  refptr<ZenItem> GetVariable(const char* name, int strictness, VariableSlot* slot = nullptr);
  // The holder the slot's node holds now, when the stack and the scope's
  // variables are unchanged since the slot was filled, after the
  // self-check of every scope a get's resolution visits (from the top down
  // to the slot's); else null, and a get must resolve the name.
  ZenItem* FindKept(const VariableSlot& slot) const;
  // The same without reporting: a scope that does not match its seal gives
  // null, so that the caller's resolving lookup checks (and reports) it.
  // `checked_from`: the scopes from the top down to this index passed while
  // nothing changed the scopes (kNoneChecked at first); lowered as more pass.
  static constexpr int kNoneChecked = kNestingLimit;
  [[gnu::always_inline]] ZenItem* FindKeptQuietly(const VariableSlot& slot, int& checked_from) const {
    if (slot.stack != this || slot.stack_stamp != stamp_) return nullptr;
    for (int i = checked_from < depth_ ? checked_from : depth_; i > slot.index; --i) {
      if (!slots_[static_cast<size_t>(i - 1)].get()->MatchesSeal()) return nullptr;
      checked_from = i - 1;
    }
    return KeptHolder(slot);
  }
  // For a slot FindKeptQuietly did not find: a lower-case `word` (no scope
  // part, no member) in the innermost scope, as a get finds it, when that
  // scope reads only its own variables; the slot then keeps it. Else null,
  // and a get must resolve the name (and report what it finds).
  ZenItem* RefindWord(const GStr& word, VariableSlot& slot, int& checked_from) const;
  // The third argument is the force flag of GScope::SetVariable.
  bool SetVariable(const char* name, ZenItem* item, bool force);
  // SetVariable (not forced) of a name the caller found to be one lower-case
  // word (no '.', no ':'): to the innermost scope, without scanning the name
  // again (GScope::SetWord). With a `slot`, it keeps where the variable was
  // stored when it may, as GetVariable keeps where it found one.
  bool SetWord(const GStr& name, ZenItem& holder, VariableSlot* slot = nullptr);
  bool DeleteVariable(const char* name, bool force, int strictness);

  // Called after every pop.
  void SetPopListener(std::function<void()> listener) { pop_listener_ = std::move(listener); }

 private:
  struct Resolved {
    GScope* scope;
    int index;             // the scope's place, up from the bottom
    const char* variable;  // the rest of the name, lower-cased
  };
  // Finds the scope of `name`; `storage` keeps a lower-cased copy when needed.
  Resolved Resolve(const char* name, GStr& storage) const;
  // Fills the slot when the get of `target` found a holder it may keep.
  void Keep(const Resolved& target, const ZenItem* found, VariableSlot& slot) const;
  // The slot's holder when the scope's variables are unchanged since it was
  // filled (its scope passed its check, so it is still keepable).
  static ZenItem* KeptHolder(const VariableSlot& slot) {
    const ZenHash* variables = slot.scope->GetReadVariables();
    if (variables != slot.variables || variables->GetChangeStamp() != slot.variables_stamp) return nullptr;
    return slot.node->GetItem().get();
  }
  // `found_at`, when given, becomes the found scope's index.
  GScope* Find(std::string_view name, const GScope* below, int* found_at = nullptr) const;
  template <class Operation>
  auto Run(const char* verb, const char* name, Operation&& operation);

  std::array<refptr<GScope>, kNestingLimit> slots_;
  int depth_ = 0;
  uint64_t stamp_;
  bool nesting_reported_ = false;
  std::function<void()> pop_listener_;
};

// Pushes a scope (when not null) for the guard's lifetime.
class GScopeGuard {
 public:
  GScopeGuard(ScopeStack& stack, GScope* scope);
  // Pops what the constructor pushed. A failure of the pop (a corrupted
  // scope) is passed on, except while another exception unwinds the stack.
  ~GScopeGuard() noexcept(false);
  GScopeGuard(const GScopeGuard&) = delete;
  GScopeGuard& operator=(const GScopeGuard&) = delete;

 private:
  ScopeStack& stack_;
  bool pushed_;
  int unwinding_;
};
