// The handlers of the cache functions (the table is cache_functions.cpp).
// "The object being generated" is the cached object whose output the
// calling thread produces (GThread's generator); the name "." means it.
// Functions that act on it do nothing without one. A name the cache does
// not hold is never an error.
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace caching {

// cache_marks.cpp
bool CacheDirtyAll(ZenItem& result, const PositionalArguments& arguments);
bool CacheDirty(ZenItem& result, const PositionalArguments& arguments);
bool CacheExpired(ZenItem& result, const PositionalArguments& arguments);

// generated_object.cpp
bool CacheDeps(ZenItem& result, const PositionalArguments& arguments);
bool CacheCacheable(ZenItem& result, const PositionalArguments& arguments);
bool CacheExpires(ZenItem& result, const PositionalArguments& arguments);

// cache_facts.cpp
bool CacheUses(ZenItem& result, const PositionalArguments& arguments);
bool CacheInfo(ZenItem& result, const PositionalArguments& arguments);
bool CacheUpdated(ZenItem& result, const PositionalArguments& arguments);
bool CacheObjects(ZenItem& result, const PositionalArguments& arguments);

}  // namespace caching
