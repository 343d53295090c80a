// index and rindex: the first or last position of a text, a regexp match or
// an element. In lists an element that cannot be compared with the value is
// no match and the search goes on.
#include <cstring>

#include "engine/funcs/lists/item_match.h"
#include "engine/funcs/lists/list_handlers.h"

namespace lists {
namespace {

constexpr long kNotFound = -1;

// The start argument, or `fallback` without one.
long StartOf(const PositionalArguments& arguments, long fallback) {
  return arguments.Count() > 2 ? arguments[2].GetInt() : fallback;
}

const ZenRegexp* RegexpOf(const ZenItem& wanted) {
  return wanted.GetType() == ZEN_REGEXP ? wanted.GetValue()->GetRegexp() : nullptr;
}

// The first occurrence in `text` beginning at or after `from`.
long FindInText(const char* text, size_t size, const ZenItem& wanted, size_t from) {
  if (const ZenRegexp* regexp = RegexpOf(wanted)) return FindMatch(*regexp, text, size, from);
  const char* found = std::strstr(text + from, wanted.GetString());
  return found ? found - text : kNotFound;
}

long TextStart(const char* text, long start) {
  const long size = static_cast<long>(std::strlen(text));
  if (start < 0) start = start + size < 0 ? 0 : start + size;
  return start;
}

long IndexInText(const char* text, const ZenItem& wanted, long start) {
  const size_t size = std::strlen(text);
  start = TextStart(text, start);
  return start < static_cast<long>(size) ? FindInText(text, size, wanted, start) : kNotFound;
}

// Occurrences are found from the start, each search one byte after the
// previous occurrence, so overlapping ones count ("aa" in "aaa" is at 1).
long LastIndexInText(const char* text, const ZenItem& wanted, long start) {
  const size_t size = std::strlen(text);
  start = TextStart(text, start);
  if (start > static_cast<long>(size)) return kNotFound;
  long last = kNotFound;
  for (long at = FindInText(text, size, wanted, 0); at >= 0 && at <= start;) {
    last = at;
    if (at + 1 > static_cast<long>(size)) break;
    at = FindInText(text, size, wanted, at + 1);
  }
  return last;
}

long ListStart(const ZenItem& list, long start) {
  if (start < 0) start = start + list.GetListCount() < 0 ? 0 : start + list.GetListCount();
  return start;
}

bool IsMatch(const ZenItem& list, long index, const ZenItem& wanted, ZenItem& compared) {
  return MatchItem(*list.GetListItem(static_cast<int>(index)), wanted, compared) == ItemMatch::kYes;
}

long IndexInList(const ZenItem& list, const ZenItem& wanted, long start) {
  ZenItem compared;
  for (long i = ListStart(list, start); i < list.GetListCount(); ++i) {
    if (IsMatch(list, i, wanted, compared)) return i;
  }
  return kNotFound;
}

long LastIndexInList(const ZenItem& list, const ZenItem& wanted, long start) {
  ZenItem compared;
  start = ListStart(list, start);
  if (start >= list.GetListCount()) return kNotFound;
  for (long i = start; i >= 0; --i) {
    if (IsMatch(list, i, wanted, compared)) return i;
  }
  return kNotFound;
}

bool SetPosition(ZenItem& result, long position) {
  if (position < 0) {
    result.Reset();
  } else {
    result.SetNumber(static_cast<double>(position), 0);
  }
  return true;
}

}  // namespace

bool Index(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& where = arguments[0];
  const long start = StartOf(arguments, 0);
  return SetPosition(result, where.GetType() == ZEN_LIST ? IndexInList(where, arguments[1], start)
                                                        : IndexInText(where.GetString(), arguments[1], start));
}

bool ReverseIndex(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& where = arguments[0];
  const long start = StartOf(arguments, -1);
  return SetPosition(result, where.GetType() == ZEN_LIST
                                 ? LastIndexInList(where, arguments[1], start)
                                 : LastIndexInText(where.GetString(), arguments[1], start));
}

}  // namespace lists
