/*
 * Decides the order of two script values for sorting. SortCompare settles nulls and differing
 * types first, then picks a comparison by type. Lists go through CompareLists, which selects an
 * element from each list and calls SortCompare again on that pair. Nothing is stored between
 * calls.
 */
#include "engine/funcs/lists/sort_compare.h"

#include <cmath>
#include <cstring>

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

// Text forms byte by byte as unsigned characters, a prefix first.
int CompareTexts(const ZenItem& a, const ZenItem& b) { return Sign(std::strcmp(a.GetString(), b.GetString())); }

int CompareNumbers(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return 0;
  // Subtracts the comparisons, not the numbers: 0.5 - 0.25 cut to an int would be 0.
  return (a > b) - (a < b);
}

int CompareBinaries(const ZenItem& a, const ZenItem& b) {
  const int a_length = a.GetBinaryLength(), b_length = b.GetBinaryLength();
  const int common = a_length < b_length ? a_length : b_length;
  const int bytes = common > 0 ? std::memcmp(a.GetBinaryData(), b.GetBinaryData(), common) : 0;
  // After an equal common part the shorter binary comes first: 01 02 against 01 02 03 gives 0 - 1
  // = -1.
  return bytes != 0 ? Sign(bytes) : (a_length > b_length) - (a_length < b_length);
}

// The element of `list` a single key selects.
refptr<ZenItem> Selected(const ZenItem& list, const ZenItem* key, int index_base_count) {
  if (key && key->GetType() == ZEN_STRING) return list.FindMember(key->GetString());
  int index = 0;
  if (key && key->GetType() == ZEN_NUMBER) {
    index = key->GetInt();
    // With 3 elements, -1 becomes 2, while -4 becomes -1 and then falls back to 0.
    if (index < 0) index += index_base_count;
    if (index < 0 || index >= index_base_count) index = 0;
  }
  return list.GetListItem(index);
}

int CompareListsBy(const ZenItem& a, const ZenItem& b, const ZenItem* key) {
  // A negative index and the range both go by a's list.
  const int a_count = a.GetListCount();
  const refptr<ZenItem> a_element = Selected(a, key, a_count), b_element = Selected(b, key, a_count);
  // Passes no key on, so nested lists compare by their element 0.
  return SortCompare(a_element.get(), b_element.get(), nullptr);
}

int CompareLists(const ZenItem& a, const ZenItem& b, const ZenItem* key) {
  if (!key || key->GetType() != ZEN_LIST) return CompareListsBy(a, b, key);
  // The first part that tells the lists apart decides; an empty key list leaves them equal.
  for (int i = 0; i < key->GetListCount(); ++i) {
    const refptr<ZenItem> part = key->GetListItem(i);
    if (const int order = CompareListsBy(a, b, part.get())) return order;
  }
  return 0;
}

}  // namespace

int SortCompare(const ZenItem* a, const ZenItem* b, const ZenItem* key) {
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  const int type = a->GetType();
  if (type != b->GetType()) return CompareTexts(*a, *b);
  switch (type) {
    case ZEN_BOOL:
    case ZEN_NUMBER:
    case ZEN_DATETIME: return CompareNumbers(a->GetNumber(), b->GetNumber());
    case ZEN_BINARY: return CompareBinaries(*a, *b);
    case ZEN_LIST: return CompareLists(*a, *b, key);
    default: return CompareTexts(*a, *b);
  }
}
