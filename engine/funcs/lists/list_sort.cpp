// sort and rsort.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/funcs/lists/list_building.h"
#include "engine/funcs/lists/list_handlers.h"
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
// by its values alone, read once; true when the list was such a list.
bool SortedAsNumbers(Elements& elements) {
  std::vector<std::pair<double, const ZenItem*>> keyed;
  keyed.reserve(elements.size());
  for (const ZenItem* element : elements) {
    if (element->GetType() != ZEN_NUMBER || std::isnan(element->GetNumber())) return false;
    keyed.emplace_back(element->GetNumber(), element);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) elements[i] = keyed[i].second;
  return true;
}

Elements SortedElements(const PositionalArguments& arguments) {
  const ZenItem& list = arguments[0];
  Elements elements;
  elements.reserve(list.GetListCount());
  for (int i = 0; i < list.GetListCount(); ++i) elements.push_back(list.GetListItem(i).get());
  if (!SortedAsNumbers(elements)) MergeSort(elements, arguments.Count() > 1 ? &arguments[1] : nullptr);
  return elements;
}

}  // namespace

bool Sort(ZenItem& result, const PositionalArguments& arguments) {
  const Elements elements = SortedElements(arguments);
  result.SetList();
  for (const ZenItem* element : elements) AppendElement(result, *element);
  return true;
}

bool ReverseSort(ZenItem& result, const PositionalArguments& arguments) {
  const Elements elements = SortedElements(arguments);
  result.SetList();
  for (auto element = elements.rbegin(); element != elements.rend(); ++element) AppendElement(result, **element);
  return true;
}

}  // namespace lists
