/*
 * Loops over the elements of a list, publishing each one as variables. With a value variable the
 * element itself is assigned to it; without one, the named members of an element that is a list
 * become variables. First takes element 0, and each Next replaces the value in place where it can,
 * or else clears the old variables and sets new ones.
 */
#include "engine/foundation/errors/glog.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/giter_scope.h"

GArrayIterScope::GArrayIterScope(ScopeStack& stack, const char* name, const char* alias_name, bool strict,
                                 bool read_only)
    : GBoundIterScope(stack, name, alias_name, strict, read_only) {}

bool GArrayIterScope::First() {
  if (!GIterScope::First() || !Source()) {
    current_ = nullptr;
    return false;
  }
  position_ = 0;
  return TakeNext();
}

// The count is read again at each step. Once no element is left, ClearCurrent is skipped, so the
// last element's variables stay set.
bool GArrayIterScope::Next() {
  if (!GIterScope::Next() || !current_) return false;
  if (position_ < Source()->GetListCount()) {
    if (TakeNextInPlace()) return true;
    // Needs the old `current_`, whose member names say what to unset; otherwise a member the next
    // element lacks would keep its former value.
    ClearCurrent();
  }
  return TakeNext();
}

bool GArrayIterScope::TakeNextInPlace() {
  if (ValueVariable().IsEmpty()) return false;
  refptr<ZenItem> next = Source()->GetListItem(position_);
  if (!next) return false;
  // The key goes first, as after the unset: a key variable made again would
  // come after the value variable's entry, which ReplaceValue then refuses.
  SetKey(next->GetName());
  if (!ReplaceValue(next.get())) return false;
  // `current_` and `position_` move only after success, so on false Next can still clear the old
  // element and TakeNext fetches this same one.
  current_ = std::move(next);
  ++position_;
  return true;
}

bool GArrayIterScope::TakeNext() {
  current_ = Source()->GetListItem(position_++);
  if (!current_) return false;
  SetCurrent();
  return true;
}

void GArrayIterScope::SetCurrent() {
  SetKey(current_->GetName());
  if (!ValueVariable().IsEmpty()) {
    SetValue(current_.get());
    return;
  }
  // Such an element has no members to publish; it is logged and the loop goes on.
  if (current_->GetType() != ZEN_LIST) {
    GLog::AppendError(
        "Warning: array-items in zrepeat are not arrays!\n\tYou should use the 'valuevar' attribute to assign "
        "items to a named variable.");
    return;
  }
  for (int i = 0; i < current_->GetListCount(); ++i) {
    const refptr<ZenItem> member = current_->GetListItem(i);
    if (member->HasName()) SetVariable(member->GetName(), member.get(), true);
  }
}

void GArrayIterScope::ClearCurrent() {
  if (!ValueVariable().IsEmpty()) {
    UnsetVariable(ValueVariable(), true, 0);
    return;
  }
  if (current_->GetType() != ZEN_LIST) return;
  for (int i = 0; i < current_->GetListCount(); ++i) {
    const refptr<ZenItem> member = current_->GetListItem(i);
    if (member->HasName()) UnsetVariable(member->GetName(), true, 0);
  }
}
