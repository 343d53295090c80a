/*
 * Tests one element against a wanted value: MatchItem sends a regexp through FindMatch and any
 * other value through zenop::Compare, folding the outcome into ItemMatch.
 */
#include "engine/funcs/lists/item_match.h"

#include <cstring>

#include "engine/values/operators/zen_operators.h"

namespace lists {

long FindMatch(const ZenRegexp& regexp, const char* text, size_t size, size_t start) {
  MatchData data = MakeMatchData(regexp);
  if (regexp.Match(text, size, start, data.get()) < 0) return -1;
  return static_cast<long>(pcre2_get_ovector_pointer(data.get())[0]);
}

ItemMatch MatchItem(const ZenItem& item, const ZenItem& wanted, ZenItem& compared) {
  if (const ZenRegexp* regexp = zenop::GetRegexp(wanted)) {
    const char* text = item.GetString();
    return FindMatch(*regexp, text, std::strlen(text), 0) >= 0 ? ItemMatch::kYes : ItemMatch::kNo;
  }
  // Callers reuse `compared` from element to element, so an earlier comparison's error is cleared
  // first, lest it be taken for this one's.
  compared.SetError(nullptr);
  zenop::Compare(compared, item, zenop::kEqual, wanted);
  if (compared.GetError()) return ItemMatch::kIncomparable;
  return compared.GetBool() ? ItemMatch::kYes : ItemMatch::kNo;
}

}  // namespace lists
