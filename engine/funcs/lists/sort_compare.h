// SortCompare: the order of sort and rsort. It never fails, but it is no
// strict weak ordering (values of different types compare by text, so 10 <
// "9" < 9 < 10, and NaN equals everything): sort with it only by an
// algorithm that stays in bounds whatever the comparison answers.
#pragma once

#include "engine/values/model/zen_item.h"

// Negative, zero or positive as `a` orders before, with or after `b`; a null
// item (an element a shorter list lacks) orders first. `key` (null for none)
// picks what two lists compare by: a number the element at that index
// (negative from the end of a's list), a string the member of that name
// without regard to case, a list each of its elements in turn; otherwise,
// and for an index out of range, element 0.
int SortCompare(const ZenItem* a, const ZenItem* b, const ZenItem* key);
