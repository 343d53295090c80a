// Dirty and expired marks: on every object, or on one by name (a dirty
// mark inside a database transaction waits for its outermost commit).
#include "engine/funcs/caching/cache_handlers.h"
#include "engine/funcs/requests/current_request.h"

namespace caching {

bool CacheDirtyAll(ZenItem& result, const PositionalArguments&) {
  if (GGlobal* global = requests::CurrentGlobal()) global->SetAllDirty();
  result.SetBool(true);
  return true;
}

// With "now" the cache marks the object at once, making a plain one of a
// name it does not hold, so objects that come to use it later see it.
bool CacheDirty(ZenItem& result, const PositionalArguments& arguments) {
  const char* name = arguments[0].GetString();
  const bool now = arguments.Count() > 1 && arguments[1].GetBool();
  GGlobal* global = requests::CurrentGlobal();
  GThread* thread = requests::CurrentThread();
  if (now && global) {
    if (GCache* cache = global->GetCache()) cache->SetDirty(name);
  } else if (thread) {
    thread->SetDirty(name);
  }
  result.SetBool(true);
  return true;
}

bool CacheExpired(ZenItem& result, const PositionalArguments& arguments) {
  GGlobal* global = requests::CurrentGlobal();
  GCache* cache = global ? global->GetCache() : nullptr;
  if (arguments.Count() == 0) {
    if (cache) cache->SetAllExpired();
    result.SetBool(true);
  } else {
    result.SetBool(cache && cache->SetExpired(arguments[0].GetString()));
  }
  return true;
}

}  // namespace caching
