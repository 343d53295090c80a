// LoopVariable: binds map's and grep's loop variable to each element in
// turn.
//
// The walk's iteration scope aliases the innermost scope, so every binding
// resolves the name through the stack into that scope's variables. A name
// that is one lower-case word in a plain scope is resolved once: later
// rounds share the element's value into the same variable's holder, as long
// as the scope's variables are unchanged (no variable added or removed, the
// stamp of change_stamp.h) and the holder still bears the name; otherwise,
// and for every other name or scope, a round binds through the stack as the
// first did. Each round the iteration scope still passes its self-check.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

class GIterScope;
class GVarNode;
class ScopeStack;
class ZenHash;
class ZenItem;

class LoopVariable {
 public:
  // `scope` is the walk's iteration scope, pushed on `stack`; `force` the
  // force flag of a store. Both must outlive the binding.
  LoopVariable(ScopeStack& stack, GIterScope& scope, const GStr& name, bool force);

  // The variable now shares the element's value.
  void Bind(const ZenItem& element);

 private:
  // Holds on to the variable's node when the aliased scope allows it.
  void Hold();

  ScopeStack& stack_;
  GIterScope& scope_;
  const GStr name_;
  const bool force_;
  const bool plain_word_;
  const ZenHash* variables_ = nullptr;
  uint64_t variables_stamp_ = 0;
  const GVarNode* node_ = nullptr;
};
