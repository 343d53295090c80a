// The handlers of the list functions (the table is list_functions.cpp).
// Lists they build are new values whose elements share the data of the
// argument's elements and keep their names, so changing a result never
// changes an argument.
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace lists {

// list_shapes.cpp
bool Length(ZenItem& result, const PositionalArguments& arguments);
bool ReverseText(ZenItem& result, const PositionalArguments& arguments);
bool ReverseList(ZenItem& result, const PositionalArguments& arguments);
bool Slice(ZenItem& result, const PositionalArguments& arguments);
bool Join(ZenItem& result, const PositionalArguments& arguments);
bool Distinct(ZenItem& result, const PositionalArguments& arguments);

// list_sort.cpp
bool Sort(ZenItem& result, const PositionalArguments& arguments);
bool ReverseSort(ZenItem& result, const PositionalArguments& arguments);

// list_search.cpp
bool OneOf(ZenItem& result, const PositionalArguments& arguments);
bool Contains(ZenItem& result, const PositionalArguments& arguments);
bool Index(ZenItem& result, const PositionalArguments& arguments);
bool ReverseIndex(ZenItem& result, const PositionalArguments& arguments);

// text_split.cpp
bool Split(ZenItem& result, const PositionalArguments& arguments);
bool SplitWords(ZenItem& result, const PositionalArguments& arguments);

}  // namespace lists
