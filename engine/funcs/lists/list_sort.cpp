// sort and rsort.
#include <algorithm>
#include <vector>

#include "engine/funcs/lists/list_building.h"
#include "engine/funcs/lists/list_handlers.h"
#include "engine/funcs/lists/sort_compare.h"

namespace lists {
namespace {

using Elements = std::vector<refptr<ZenItem>>;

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
        buffer[out++] = SortCompare(elements[j].get(), elements[i].get(), key) < 0 ? elements[j++] : elements[i++];
      }
      while (i < middle) buffer[out++] = elements[i++];
      while (j < right) buffer[out++] = elements[j++];
    }
    elements.swap(buffer);
  }
}

Elements SortedElements(const PositionalArguments& arguments) {
  const ZenItem& list = arguments[0];
  Elements elements;
  elements.reserve(list.GetListCount());
  for (int i = 0; i < list.GetListCount(); ++i) elements.push_back(list.GetListItem(i));
  MergeSort(elements, arguments.Count() > 1 ? &arguments[1] : nullptr);
  return elements;
}

}  // namespace

bool Sort(ZenItem& result, const PositionalArguments& arguments) {
  const Elements elements = SortedElements(arguments);
  result.SetList();
  for (const refptr<ZenItem>& element : elements) AppendElement(result, *element);
  return true;
}

bool ReverseSort(ZenItem& result, const PositionalArguments& arguments) {
  const Elements elements = SortedElements(arguments);
  result.SetList();
  for (auto element = elements.rbegin(); element != elements.rend(); ++element) AppendElement(result, **element);
  return true;
}

}  // namespace lists
