#include "engine/values/expr/call_registers.h"

void CallRegisters::Prepare(size_t count) { holders_.assign(count, nullptr); }

void CallRegisters::MakeHolder(size_t index) {
  holders_[index] = new ZenItem();
  holders_[index]->AllowOwnScalar(true);
}

void CallRegisters::Release() {
  for (refptr<ZenItem>& holder : holders_) {
    if (!holder) continue;  // not used by a call that ended early
    ZenItem& item = *holder;
    if (item.RefCount() != 1) {
      item.AllowOwnScalar(false);  // it leaves with copies of what it borrowed
      holder = nullptr;            // a new one takes its place when next used
      continue;
    }
    item.Reset();
    if (item.GetError()) item.SetError(nullptr);
  }
  busy_ = false;
}
