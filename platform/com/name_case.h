// Names of the object model (ProgIDs, member and type names) match without
// regard to ASCII case, as Windows matches them.
#pragma once

#include <algorithm>
#include <string_view>

template <class Char>
inline bool SameNameNoCaseOf(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  const auto lower = [](Char c) { return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](Char x, Char y) { return lower(x) == lower(y); });
}
inline bool SameNameNoCase(std::string_view a, std::string_view b) { return SameNameNoCaseOf(a, b); }
inline bool SameNameNoCase(std::u16string_view a, std::u16string_view b) { return SameNameNoCaseOf(a, b); }
