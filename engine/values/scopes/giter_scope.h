// The scopes behind loops: GIterScope counts the passes in its variable
// "iter"; GArrayIterScope walks the elements of a list and GHashIterScope
// the entries of a hash, setting the loop's key and value variables through
// the request's scope stack on each pass.
//
// The loop tags call First once and Next after each pass, and stop at the
// first false. The list and hash loops set their variables through the
// scope stack they are built with, which must outlive them.
//
// A loop may have a start condition (initcond, evaluated by First) and a
// repeat condition (itercond, evaluated by Next): expressions that must give
// a boolean, evaluated through the installed evaluator (loop_conditions.h)
// when the scope belongs to a request's scope stack. A false condition ends
// the loop; an expression error is raised.
#pragma once

#include <cstdint>
#include <vector>

#include "common/refptr.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/scopes/gscope.h"

class ZenHash;
class ZenItem;

class GIterScope : public GScope {
 public:
  GIterScope(const char* name, const char* alias_name, bool strict, bool read_only, ScopeStack* stack = nullptr);

  // Iteration number 1; "iter" := 1 (forced) unless it holds a number. Then
  // the start condition's value (true without one).
  virtual bool First();
  // Iteration number + 1; "iter" := its number truncated + 1 when it holds a
  // number (so a loop body may move it), else the iteration number. Then the
  // repeat condition's value (true without one).
  virtual bool Next();

  // The expression texts of the start and repeat conditions ("" for none).
  void SetInitCondition(const GStr& text) { init_condition_ = text; }
  void SetIterCondition(const GStr& text) { iter_condition_ = text; }

  int GetIteration() const { return iteration_; }
  // The row range of result-set loops, set by their tags.
  void SetMinimum(int minimum) { minimum_ = minimum; }
  int GetMinimum() const { return minimum_; }
  void SetMaximum(int maximum) { maximum_ = maximum; }
  // True when the maximum is at least 0 and below the iteration number.
  bool IsValidIndex() const { return maximum_ >= 0 && maximum_ < iteration_; }

 protected:
  // The loop scopes keep their variables (the loop's own too) as a plain
  // scope does, so lookups may keep where they found them.
  bool ReadsOwnVariablesOnly() const override { return true; }

 private:
  // The condition's value; true without condition or outside a request.
  bool ConditionHolds(const GStr& text, const char* attribute) const;
  // The node of "iter" in `variables`, found again only when they changed
  // since the last pass (null when there is none).
  const GVarNode* IterNodeIn(const ZenHash& variables);

  int iteration_ = 0;
  const ZenHash* iter_variables_ = nullptr;
  uint64_t iter_variables_stamp_ = 0;
  const GVarNode* iter_node_ = nullptr;
  int minimum_ = 0;
  int maximum_ = -1;
  GStr init_condition_;
  GStr iter_condition_;
};

// What the list and hash loops share: the walked value and the names of the
// loop's key and value variables, which are set through the scope stack.
class GBoundIterScope : public GIterScope {
 public:
  // The value to walk (its holder, kept) and the names of the loop's key and
  // value variables (null or "" for none).
  void Bind(ZenItem* source, const char* key_variable, const char* value_variable);

 protected:
  GBoundIterScope(ScopeStack& stack, const char* name, const char* alias_name, bool strict, bool read_only);

  // Sets the key variable to a string of `key` and the value variable to
  // `value`, each through the scope stack, forced; names not bound are skipped.
  void SetKey(const char* key);
  void SetValue(ZenItem* value);
  // What unsetting the value variable of this scope and SetValue then
  // give, done by sharing `value` into the variable's holder itself where
  // the two leave the same: the variable is a lower-case word kept by this
  // scope, the innermost, its entry comes last in the variables' order, no
  // walk of them is under way, and its holder bears its name and no error.
  // False, with nothing done, elsewhere. Kept lookups of it stay valid.
  bool ReplaceValue(ZenItem* value);

  const refptr<ZenItem>& Source() const { return source_; }
  const GStr& ValueVariable() const { return value_variable_; }

 private:
  ScopeStack& stack_;
  refptr<ZenItem> source_;
  GStr key_variable_;
  GStr value_variable_;
  bool value_variable_is_word_ = false;
};

class GArrayIterScope : public GBoundIterScope {
 public:
  GArrayIterScope(ScopeStack& stack, const char* name, const char* alias_name, bool strict, bool read_only);

  // Each pass takes the next element of the bound list: the key variable
  // gets its name ("" for none), the value variable the element; without a
  // value variable the named members of an element that is a list become
  // variables of this scope (an element that is no list is logged as a
  // warning). Before the next element, the previous one's variables are
  // removed from this scope.
  bool First() override;
  bool Next() override;

 private:
  bool TakeNext();
  // The next element where its value replaces the current one in place
  // (ReplaceValue); false, with nothing done but the key, elsewhere.
  bool TakeNextInPlace();
  void SetCurrent();
  void ClearCurrent();

  int position_ = 0;
  refptr<ZenItem> current_;
};

class GHashIterScope : public GBoundIterScope {
 public:
  GHashIterScope(ScopeStack& stack, const char* name, const char* alias_name, bool strict, bool read_only);

  // Each pass takes the next entry of the bound hash: the key variable gets
  // its key, the value variable its holder. The walk keeps its own position
  // over the entries the hash had at First (never the hash's shared cursor).
  bool First() override;
  bool Next() override;

 private:
  bool TakeNext();

  std::vector<refptr<const GVarNode>> entries_;
  size_t position_ = 0;
  refptr<const GVarNode> current_;
};
