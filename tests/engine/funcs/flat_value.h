// A value's texts for comparing results that are lists: a list as
// "[a, n=b, [..]]" (named elements with their names), anything else its text
// or bytes.
#pragma once

#include <string>

#include "engine/values/model/zen_item.h"

namespace stage {

inline std::string Flat(const ZenItem& item) {
  if (item.GetType() == ZEN_BINARY) {
    return std::string(reinterpret_cast<const char*>(item.GetBinaryData()), item.GetBinaryLength());
  }
  if (item.GetType() != ZEN_LIST) return item.GetString();
  std::string text = "[";
  for (int i = 0; i < item.GetListCount(); ++i) {
    const refptr<ZenItem> element = item.GetListItem(i);
    if (i > 0) text += ", ";
    if (element->HasName()) text += element->GetName().str() + "=";
    text += Flat(*element);
  }
  return text + "]";
}

// Flat, or "undef" for a value without one.
inline std::string FlatOf(const ZenItem& item) { return item.GetType() == ZEN_UNDEF ? "undef" : Flat(item); }

}  // namespace stage
