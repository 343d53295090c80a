// CallRegisters: the holders the fast form (fast_program.h) hands a
// function it calls, the call's own first and then one per argument, kept
// by the program from one run to the next instead of taken from the driver
// and given back at the end of every parse.
//
// Like the driver's registers they stay with the thread: they may keep a
// number or bool in themselves and borrow names from the program. After
// the call each is emptied for the next run, unless someone else (the
// function, or a failure being reported) still holds it: that one leaves
// with copies of its own (AllowOwnScalar(false)) and a new holder takes its
// place.
//
// One call at a time uses them: while a call runs they are busy, and a
// nested run of the same program (a function evaluating the same text on
// this thread) leaves its call to the full replay.
#pragma once

#include <cstddef>
#include <vector>

#include "common/refptr.h"
#include "engine/values/model/zen_item.h"

class CallRegisters {
 public:
  // Room for `count` holders, each made when first used.
  void Prepare(size_t count);

  bool IsBusy() const { return busy_; }
  ZenItem& operator[](size_t index) {
    if (!holders_[index]) MakeHolder(index);
    return *holders_[index];
  }

  // Marks the holders busy while it lives; then empties them for the next
  // call, however the call ended.
  class Use {
   public:
    explicit Use(CallRegisters& registers) : registers_(registers) { registers_.busy_ = true; }
    ~Use() { registers_.Release(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    CallRegisters& registers_;
  };

  // What the holders take, in bytes, roughly.
  size_t GetFootprint() const { return holders_.capacity() * (sizeof(refptr<ZenItem>) + sizeof(ZenItem)); }

 private:
  void MakeHolder(size_t index);
  void Release();

  std::vector<refptr<ZenItem>> holders_;
  bool busy_ = false;
};
