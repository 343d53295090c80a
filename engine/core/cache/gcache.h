// GCache: the object cache as the engine core sees it. One per application,
// made on first use (GGlobal::GetCache) through the object-cache seam
// (object_cache_layer.h).
//
// Objects are found by name, compared in lower case. Thread-safe: lookups
// wait at most 20 s for the cache's lock and raise W002 after that.
#pragma once

#include <cstdint>
#include <vector>

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/core/cache/gcache_obj.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

// What reading a packaged application data file leaves: its format version,
// its information text (the system-information page shows it), its
// information record (a list value with named members, or null), and the
// catalogues it brought (each null when it held none), which become the
// application's.
class ZenRegexp;

struct AppDataContents {
  int32_t version = 0;
  GStr text;
  refptr<ZenItem> info;
  refptr<GCErrors> errors;
  refptr<GCTranslation> translations;
  refptr<GCComponents> components;
};

class GCache {
 public:
  virtual ~GCache() = default;

  // The object of that name; made with `factory` (name, `file`) and kept
  // when absent, or null without a factory. Null for an empty name; "." is
  // the object the calling thread generates. Brought up to date (Validate)
  // unless `no_validate` is set.
  virtual refptr<GCacheObj> GetObj(const char* name, GCacheObj::Factory factory = nullptr,
                                   const char* file = nullptr, bool no_validate = false) = 0;
  // Keeps an object made outside the cache under its name, in place of any
  // object of that name.
  virtual void InsertObj(GCacheObj* object) = 0;
  // Marks the named objects dirty at once (their users expire, the other
  // processes of the instance are told); a name the cache does not hold
  // becomes a plain object first, so that later users link to it.
  virtual void SetDirty(const char* name) = 0;
  virtual void SetDirty(const std::vector<GStr>& names) = 0;
  // Raises the shared version of the named object (made plain when absent):
  // the other processes of the instance re-read the metadata of the table
  // of that name.
  virtual void IncSharedVersion(const char* name) = 0;
  // Marks every object dirty, each announced through its touch file.
  virtual void SetAllDirty() = 0;
  // Marks every object expired; the number of objects.
  virtual int SetAllExpired() = 0;
  // Marks the named object expired, and the objects that use it; false
  // (and nothing made) when the cache does not hold it.
  virtual bool SetExpired(const char* name) = 0;
  // A list value of the names of the objects, in the cache's order, whose
  // class name equals `class_name` in any case (null: every class) and that
  // `match` finds in their name (null: every name).
  virtual refptr<ZenItem> ListObjects(const char* class_name, const ZenRegexp* match) = 0;
  // The cache's collection (the background thread's pass).
  virtual void GC() = 0;
  // The body of the object-cache overview page ("Sysinfo: Server Cache")
  // for `request`, whose "input" scope may hold "match" and "sort": the
  // objects held, as HTML with every name escaped; `show` (may be null) is
  // the page's "show" input, which picks the columns.
  virtual GStr Display(GHttpRequest& request, const char* show) = 0;
  // Reads the packaged application data file open on `fd` (at its start,
  // its digest already checked) into the cache. `key_material` is fed to the
  // deciphering stream's key (the instance's "datafile key" setting). A bad
  // file raises C005 through the application (ThrowInvalidDataFile).
  virtual AppDataContents Read(int fd, const GStr& key_material) = 0;
};
