// GCache: the object cache as the engine core sees it. One per application,
// made on first use (GGlobal::GetCache) through the object-cache seam
// (object_cache_layer.h).
//
// Objects are found by name, compared in lower case. Thread-safe: lookups
// wait at most 20 s for the cache's lock and raise W002 after that.
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/core/cache/gcache_obj.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

// What reading a packaged application data file leaves: its format version,
// its information text (the system-information page shows it) and its
// information record (a list value with named members, or null).
struct AppDataContents {
  int32_t version = 0;
  GStr text;
  refptr<ZenItem> info;
};

class GCache {
 public:
  virtual ~GCache() = default;

  // The object of that name; made with `factory` (name, `file`) and kept
  // when absent, or null without a factory. Null for an empty name.
  virtual refptr<GCacheObj> GetObj(const char* name, GCacheObj::Factory factory = nullptr,
                                   const char* file = nullptr) = 0;
  // Keeps an object made outside the cache under its name.
  virtual void InsertObj(GCacheObj* object) = 0;
  // Marks the named object dirty at once; every object, for SetAllDirty.
  virtual void SetDirty(const char* name) = 0;
  virtual void SetAllDirty() = 0;
  // The cache's collection (the background thread's pass).
  virtual void GC() = 0;
  // The body of the object-cache overview page ("Sysinfo: Server Cache"):
  // the objects held, as HTML with every name escaped; `show` (may be null)
  // is the page's "show" input, which the cache may use to pick details.
  virtual GStr Display(const char* show) = 0;
  // Reads the packaged application data file open on `fd` (at its start,
  // its digest already checked) into the cache. `key_material` is fed to the
  // deciphering stream's key (the instance's "datafile key" setting). A bad
  // file raises C005 through the application (ThrowInvalidDataFile).
  virtual AppDataContents Read(int fd, const GStr& key_material) = 0;
};
