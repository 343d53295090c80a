// min and max over the arguments, or over the items of a single list
// argument, by the language's comparison operator.
#include <utility>

#include "engine/funcs/numbers/number_handlers.h"
#include "engine/values/operators/zen_operators.h"

namespace numbers {
namespace {

// The candidate that beats every later one by `token` (the first of equals),
// with its name and shared value; undef for an empty list, and undef with
// the comparison's error when two candidates have no order.
bool Extreme(ZenItem& result, const PositionalArguments& arguments, int token) {
  if (arguments.Count() == 0) return false;  // reported like a call no overload takes
  const bool of_list = arguments.Count() == 1 && arguments[0].GetType() == ZEN_LIST;
  const int count = of_list ? arguments[0].GetListCount() : arguments.Count();
  // A list item is held while it is looked at: the list may be shared.
  refptr<ZenItem> best_item, next_item;
  const auto candidate = [&](int index, refptr<ZenItem>& hold) -> const ZenItem* {
    if (!of_list) return &arguments[index];
    hold = arguments[0].GetListItem(index);
    return hold.get();
  };
  if (count == 0) {
    result.Reset();
    return true;
  }
  const ZenItem* best = candidate(0, best_item);
  for (int i = 1; i < count; ++i) {
    const ZenItem* next = candidate(i, next_item);
    ZenItem verdict;
    zenop::Compare(verdict, *next, token, *best);
    if (const refptr<GErrMsg> error = verdict.GetError()) {
      result.Reset();
      result.SetError(error.get());
      return true;
    }
    if (verdict.GetBool()) {
      best = next;
      std::swap(best_item, next_item);
    }
  }
  result = *best;
  return true;
}

}  // namespace

bool Min(ZenItem& result, const PositionalArguments& arguments) { return Extreme(result, arguments, zenop::kLess); }

bool Max(ZenItem& result, const PositionalArguments& arguments) { return Extreme(result, arguments, zenop::kGreater); }

}  // namespace numbers
