// sort and rsort.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/funcs/lists/list_building.h"
#include "engine/funcs/lists/list_handlers.h"
#include "engine/funcs/lists/number_order.h"
#include "engine/funcs/lists/sort_compare.h"

namespace lists {
namespace {

// The list keeps its elements alive while they are sorted: plain pointers
// spare a reference count change at every move.
using Elements = std::vector<const ZenItem*>;

// A bottom-up merge sort: it only ever reads inside the two runs it merges,
// so a comparison that is no strict weak ordering (SortCompare is none)
// gives some order but never reads out of bounds, as std::sort may.
void MergeSort(Elements& elements, const ZenItem* key) {
  Elements buffer(elements.size());
  for (size_t width = 1; width < elements.size(); width *= 2) {
    for (size_t left = 0; left < elements.size(); left += 2 * width) {
      const size_t middle = std::min(left + width, elements.size());
      const size_t right = std::min(left + 2 * width, elements.size());
      size_t i = left, j = middle, out = left;
      while (i < middle && j < right) {
        buffer[out++] = SortCompare(elements[j], elements[i], key) < 0 ? elements[j++] : elements[i++];
      }
      while (i < middle) buffer[out++] = elements[i++];
      while (j < right) buffer[out++] = elements[j++];
    }
    elements.swap(buffer);
  }
}

// Numbers without NaN are totally ordered, so a list of nothing else sorts
// by its values alone, each read once; true when the list was such a list.
bool SortedAsNumbers(Elements& elements) {
  std::vector<double> numbers;
  numbers.reserve(elements.size());
  for (const ZenItem* element : elements) {
    if (element->GetType() != ZEN_NUMBER || std::isnan(element->GetNumber())) return false;
    numbers.push_back(element->GetNumber());
  }
  const std::vector<uint32_t> order = AscendingOrderOfNumbers(numbers);
  const Elements unsorted = elements;
  for (size_t i = 0; i < order.size(); ++i) elements[i] = unsorted[order[i]];
  return true;
}

Elements SortedElements(const PositionalArguments& arguments) {
  const ZenList* list = arguments[0].GetList();
  Elements elements;
  if (!list) return elements;
  elements.reserve(static_cast<size_t>(list->GetCount()));
  for (int i = 0; i < list->GetCount(); ++i) elements.push_back(list->PeekItem(i));
  if (!SortedAsNumbers(elements)) MergeSort(elements, arguments.Count() > 1 ? &arguments[1] : nullptr);
  return elements;
}

// The sorted elements into a new list in `result`, from the last when
// `reversed`. After a sort the elements and their values lie scattered in
// memory and each append changes a value's reference count, so both are
// fetched into the cache some steps ahead.
void FillSorted(ZenItem& result, const Elements& sorted, bool reversed) {
  constexpr size_t kElementAhead = 16, kValueAhead = 8;
  const size_t count = sorted.size();
  const auto at = [&](size_t k) { return sorted[reversed ? count - 1 - k : k]; };
  result.SetList();
  if (count > 0) result.GetList()->Reserve(static_cast<int>(count));
  for (size_t k = 0; k < count; ++k) {
    if (k + kElementAhead < count) __builtin_prefetch(at(k + kElementAhead));
    if (k + kValueAhead < count) __builtin_prefetch(at(k + kValueAhead)->GetValue(), 1);
    AppendElement(result, *at(k));
  }
}

}  // namespace

bool Sort(ZenItem& result, const PositionalArguments& arguments) {
  FillSorted(result, SortedElements(arguments), false);
  return true;
}

bool ReverseSort(ZenItem& result, const PositionalArguments& arguments) {
  FillSorted(result, SortedElements(arguments), true);
  return true;
}

}  // namespace lists
