#include "engine/values/expr/call_registers.h"

void CallRegisters::Prepare(size_t count) {
  holders_.clear();
  for (size_t i = 0; i < count; ++i) holders_.push_back(NewHolder());
}

refptr<ZenItem> CallRegisters::NewHolder() {
  refptr<ZenItem> holder = new ZenItem();
  holder->AllowOwnScalar(true);
  return holder;
}

void CallRegisters::Release() {
  for (refptr<ZenItem>& holder : holders_) {
    if (holder->RefCount() != 1) {
      holder->AllowOwnScalar(false);  // it leaves with copies of what it borrowed
      holder = NewHolder();
      continue;
    }
    holder->Reset();
    if (holder->GetError()) holder->SetError(nullptr);
  }
  busy_ = false;
}
