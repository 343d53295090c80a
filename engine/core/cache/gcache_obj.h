// GCacheObj as the engine core sees it: a cached application object (a page
// model, a component registry, a table's catalogue, or a plain name that
// other objects depend on), kept by the object cache (gcache.h).
//
// The cached objects themselves are built above the core; the core owns this
// contract and calls it (seam of the object cache, object_cache_layer.h). A
// thread generating cached output (GThread's generator) records here what the
// output depends on and when it expires; start-up wires the catalogues'
// dependencies; the change watcher dirties objects whose files changed.
//
// Counted (the cache holds one reference); shared by threads, so every
// operation is thread-safe.
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_item.h"

class GHttpRequest;

// What pages may learn of a cached object.
struct CachedObjectFacts {
  GStr class_name;        // the object's class, without namespace
  bool valid = true;      // no stored load failure
  bool expired = false;
  int64_t modified = 0;   // when it last changed (seconds since 1970; 0: never)
  int64_t file_time = 0;  // its file's modification time; 0 without one
  GStr uses;              // names of the objects it uses, one per line
  GStr etags;             // entity tags it served, comma-separated
  refptr<ZenItem> profiling;  // its run statistics as a hash; null without runs
};

class GCacheObj : public RefBase_TS {
 public:
  // Makes a cached object of a name (and a file, or null) for a name the
  // cache does not hold yet.
  using Factory = GCacheObj* (*)(const char* name, const char* file);

  // What GetLoadState answers: whether generated output of the object may be
  // kept (and dated with "Last-Modified").
  enum LoadState : int { kNotCacheable = 0, kCacheable = 1, kManual = 2 };

  // The object's name as its creator spelled it; the cache finds it in any
  // case.
  virtual GStr GetName() const = 0;
  // The file the object is loaded from; "" for none.
  virtual GStr GetFilePath() const = 0;
  virtual bool IsDirty() const = 0;
  virtual int GetLoadState() const = 0;

  // Brings the object up to date before use: reloads it when it is dirty,
  // expired, not cacheable, or its file changed (looked at no more than
  // every 10 s; every 1 s while the file changed within the last two hours).
  virtual void Validate() = 0;
  // Records that this object uses the cached object `name` (found, or made
  // with `factory` when given), so that it expires when that one changes.
  virtual void Uses(const char* name, const char* file, Factory factory) = 0;
  // The expiry time becomes `date` unless an earlier one is pending.
  virtual void SetExpires(const GDateTime& date) = 0;
  // Marks the object expired; with `propagate` every object that uses it,
  // directly or not, too.
  virtual void SetExpired(bool propagate) = 0;
  // Whether the generated output may be kept (a LoadState).
  virtual void SetCacheable(int cacheable) = 0;
  // Adds an entity tag the object served, unless it has it already.
  virtual void AddETag(const char* tag) = 0;
  // The version (0..32767) another process of the instance announced for
  // the object; a new positive one re-reads the metadata of the table of
  // the object's name.
  virtual void SetSharedVersion(int version) = 0;
  // Marks the object changed, so that its next use reloads it; with
  // `propagate` its users expire; with `touch_shared` the other processes
  // of the instance are told through the object's touch file (never when
  // the change came from them).
  virtual void SetDirty(bool propagate, bool touch_shared) = 0;
  // Reloads the object now.
  virtual void Flush() = 0;
  // The object's facts; this base knows only its class name ("GCacheObj").
  virtual CachedObjectFacts GetFacts();
  // The object's page on the system-information area: an HTML head and its
  // facts inside an open "<pre>", which the page closes.
  virtual GStr Display(GHttpRequest& request) = 0;
};
