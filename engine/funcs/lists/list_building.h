// How the list functions fill the lists they return.
#pragma once

#include "engine/values/model/zen_item.h"

namespace lists {

// Appends an element sharing `element`'s value under its name (lower case),
// never replacing an element of the same name.
inline void AppendElement(ZenItem& list, const ZenItem& element) {
  list.AddToList(&element, element.GetName().c_str(), true);
}

// Appends an unnamed string of `length` bytes of `text`.
inline void AppendText(ZenItem& list, const char* text, size_t length) {
  const ZenItem piece(text, static_cast<int>(length));
  list.AddToList(&piece, nullptr, true);
}

}  // namespace lists
