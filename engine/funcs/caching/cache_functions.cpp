/*
 * Ties each cache function's name to its handler, with one row for each argument count and type
 * list it accepts. Rows that share a handler leave it to look at the count and types itself. The
 * included header declares the table extern; without it a const array would be local to this file.
 */
#include "engine/funcs/caching/cache_functions.h"

#include "engine/funcs/caching/cache_handlers.h"

// cache_dirty without arguments has a handler of its own, since CacheDirty reads its first
// argument unchecked. The row with a null name closes the table.
const FuncTableEntry kCacheFunctions[] = {
    {"cache_dirty", caching::CacheDirtyAll, 0, {}},
    {"cache_dirty", caching::CacheDirty, 1, {ZEN_STRING}},
    {"cache_dirty", caching::CacheDirty, 2, {ZEN_STRING, ZEN_BOOL}},
    {"cache_expired", caching::CacheExpired, 0, {}},
    {"cache_expired", caching::CacheExpired, 1, {ZEN_STRING}},
    {"cache_deps", caching::CacheDeps, 1, {ZEN_STRING}},
    {"cache_cacheable", caching::CacheCacheable, 0, {}},
    {"cache_cacheable", caching::CacheCacheable, 1, {ZEN_BOOL}},
    {"cache_cacheable", caching::CacheCacheable, 1, {ZEN_NUMBER}},
    {"cache_expires", caching::CacheExpires, 1, {ZEN_DATETIME}},
    {"cache_uses", caching::CacheUses, 0, {}},
    {"cache_uses", caching::CacheUses, 1, {ZEN_STRING}},
    {"cache_info", caching::CacheInfo, 0, {}},
    {"cache_info", caching::CacheInfo, 1, {ZEN_STRING}},
    {"cache_updated", caching::CacheUpdated, 0, {}},
    {"cache_updated", caching::CacheUpdated, 1, {ZEN_STRING}},
    {"cache_updated", caching::CacheUpdated, 1, {ZEN_LIST}},
    {"cache_objects", caching::CacheObjects, 0, {}},
    {"cache_objects", caching::CacheObjects, 1, {ZEN_STRING}},
    {"cache_objects", caching::CacheObjects, 1, {ZEN_REGEXP}},
    {"cache_objects", caching::CacheObjects, 2, {ZEN_STRING, ZEN_REGEXP}},
    {"cache_objects", caching::CacheObjects, 2, {ZEN_REGEXP, ZEN_STRING}},
    {nullptr, nullptr, 0, {}},
};
