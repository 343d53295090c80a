/*
 * Loops over a hash by collecting its entries in First and then handing out one per step, setting
 * the key and value variables from it.
 */
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/giter_scope.h"

GHashIterScope::GHashIterScope(ScopeStack& stack, const char* name, const char* alias_name, bool strict,
                               bool read_only)
    : GBoundIterScope(stack, name, alias_name, strict, read_only) {}

bool GHashIterScope::First() {
  entries_.clear();
  position_ = 0;
  current_ = nullptr;
  if (!GIterScope::First() || !Source() || !Source()->GetHash()) return false;
  // Collected before the loop body runs, so entries added to the hash during the loop are not
  // visited.
  Source()->GetHash()->ForEach([this](const GVarNode& node) { entries_.emplace_back(&node); });
  return TakeNext();
}

bool GHashIterScope::Next() {
  if (!GIterScope::Next()) return false;
  return TakeNext();
}

bool GHashIterScope::TakeNext() {
  if (position_ >= entries_.size()) {
    current_ = nullptr;
    return false;
  }
  current_ = entries_[position_++];
  SetKey(current_->GetName());
  // The value is read when the entry's turn comes, not when the entries were collected.
  SetValue(current_->GetItem().get());
  return true;
}
