// How the searching list functions decide whether an element is the value
// looked for: a regexp matches the element's text form anywhere, any other
// value is compared with == as templates compare.
#pragma once

#include <cstddef>

#include "engine/values/model/zen_item.h"
#include "engine/values/regexp/zen_regexp.h"

namespace lists {

// Where the first match of `regexp` in `size` bytes of `text` at or after
// `start` begins; -1 for none. Every failed search, a match limit reached
// included, is no match.
long FindMatch(const ZenRegexp& regexp, const char* text, size_t size, size_t start);

enum class ItemMatch { kNo, kYes, kIncomparable };

// Whether `item` is what `wanted` looks for. kIncomparable when == reports
// an error (values of two different types); `compared` then carries it.
ItemMatch MatchItem(const ZenItem& item, const ZenItem& wanted, ZenItem& compared);

}  // namespace lists
