/*
 * Fills in only the class name; other facts keep their defaults.
 */
#include "engine/core/cache/gcache_obj.h"

CachedObjectFacts GCacheObj::GetFacts() {
  CachedObjectFacts facts;
  facts.class_name = "GCacheObj";
  return facts;
}
