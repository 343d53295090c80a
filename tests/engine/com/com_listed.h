// The strings of a list value joined by "|", for comparing member and
// constant lists in one expectation.
#pragma once

#include <string>

#include "engine/values/model/zen_item.h"

namespace com_test {

inline std::string Listed(const ZenItem& list) {
  std::string text;
  for (int i = 0; i < list.GetListCount(); ++i) {
    if (i) text += "|";
    text += list.GetListItem(i)->GetString();
  }
  return text;
}

}  // namespace com_test
