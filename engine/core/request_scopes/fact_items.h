// Values of the computed scopes' facts.
#pragma once

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

// A text fact: undefined when empty, as the scopes answer a fact not known.
inline refptr<ZenItem> TextOrUndef(const GStr& text) {
  return text.IsEmpty() ? new ZenItem() : new ZenItem(text.c_str());
}
