// PositionalArguments: the arguments of a call without named arguments (of
// a built-in function or an object's method), in order, as the caller's own
// holders: no list value is made for them unless the callee asks for one.
// Each holder is named as its element of the list form would be (a
// variable's name, else none). The callee reads them during the call; it
// may keep a reference to a holder, which the caller then leaves as it is,
// or a copy.
#pragma once

#include <memory>

#include "common/refptr.h"
#include "engine/values/model/zen_item.h"

class PositionalArguments {
 public:
  // `count` arguments, each given by Set before the call; the argument list
  // spans `start`..`end` of the text (the list form's value carries that
  // span, line 0).
  PositionalArguments(int count, int start, int end) : holders_(inline_), count_(count), start_(start), end_(end) {
    if (count > kInline) {
      more_.reset(new ZenItem*[static_cast<size_t>(count)]);
      holders_ = more_.get();
    }
  }
  PositionalArguments(const PositionalArguments&) = delete;
  PositionalArguments& operator=(const PositionalArguments&) = delete;

  void Set(int index, ZenItem& holder) { holders_[index] = &holder; }

  int Count() const { return count_; }
  const ZenItem& operator[](int index) const { return *holders_[index]; }
  // The caller's holder itself, for a callee that writes an argument back
  // (an out parameter) as it would write back to its element of the list.
  ZenItem& Holder(int index) const { return *holders_[index]; }
  int GetSourceStart() const { return start_; }
  int GetSourceEnd() const { return end_; }

  // The same arguments in the list form: a holder of a new list value with
  // an element per argument sharing its value, named as the argument. Made
  // on the first request; later requests give the same holder.
  ZenItem& AsList() const;
  // For arguments that are the elements of a caller's list (not owned; it
  // must outlive them): AsList gives that list, and none is made.
  void SetListForm(ZenItem& list) { given_list_ = &list; }
  // The list AsList made, or null.
  ZenItem* MadeList() const { return list_.get(); }

 private:
  static constexpr int kInline = 8;  // more are rare
  ZenItem* inline_[kInline];
  std::unique_ptr<ZenItem*[]> more_;
  ZenItem** holders_;
  int count_;
  int start_, end_;
  ZenItem* given_list_ = nullptr;
  mutable refptr<ZenItem> list_;
};
