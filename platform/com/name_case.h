// Names of the object model (ProgIDs, member and type names) match without
// regard to ASCII case, as Windows matches them.
#pragma once

#include <algorithm>
#include <string_view>

inline bool SameNameNoCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}
