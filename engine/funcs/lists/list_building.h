// How the list functions fill the lists they return.
#pragma once

#include "engine/values/model/zen_item.h"
#include "engine/values/model/zen_list.h"

namespace lists {

// Appends an element sharing `element`'s value under its name (lower case),
// never replacing an element of the same name. `list` holds a list value of
// its own (the result being built), so it is filled in place.
inline void AppendElement(ZenItem& list, const ZenItem& element) {
  list.GetList()->Append(element.GetValue(), element.GetName());
}

// Appends an unnamed string of `length` bytes of `text`.
inline void AppendText(ZenItem& list, const char* text, size_t length) {
  list.GetList()->Append(MakeRef<ZenItemData>(text, static_cast<int>(length), false), GStr());
}

}  // namespace lists
