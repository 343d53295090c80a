// The handlers of the conversion functions (the table is
// conversion_functions.cpp). Values move by sharing, never by copying: copy
// on write keeps source and result apart.
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace conversions {

// scope_conversions.cpp
bool ScopeToList(ZenItem& result, const PositionalArguments& arguments);
bool ScopeToHash(ZenItem& result, const PositionalArguments& arguments);
bool ListToScope(ZenItem& result, const PositionalArguments& arguments);
bool HashToScope(ZenItem& result, const PositionalArguments& arguments);

// query_conversions.cpp
bool QueryToList(ZenItem& result, const PositionalArguments& arguments);
bool ListToQuery(ZenItem& result, const PositionalArguments& arguments);

// collection_views.cpp
bool Keys(ZenItem& result, const PositionalArguments& arguments);
bool Values(ZenItem& result, const PositionalArguments& arguments);
bool ToHtml(ZenItem& result, const PositionalArguments& arguments);

}  // namespace conversions
