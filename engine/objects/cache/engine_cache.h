// EngineCache: the engine's object cache (the core's GCache). One per
// application, made on first use by the application object and owned by it.
//
// It maps the lower-case names of cached objects (CachedObject and its
// subclasses) to a counted reference each: one object per name, whose name
// is the one its first creator spelled. Lookups make missing objects
// through the caller's factory and bring objects up to date (Validate) after
// the mutex is released, so that a reload can look up other objects. It
// dirties and expires objects by name (database writes, commits, the cache
// functions), lists them, runs their collection hooks for the background
// thread and draws the page "Sysinfo: Server Cache".
//
// One recursive mutex guards the map and the users walks of expiry: 20 s for
// every operation (W002 after that), 5 s for the collection, which then
// skips its turn silently. Objects live as long as a reference holds them:
// leaving the map only drops the cache's reference.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "common/refptr.h"
#include "engine/core/cache/gcache.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/foundation/sync/gsync.h"
#include "engine/foundation/text/gstr.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/regexp/zen_regexp.h"

// How long the cache waits for its mutex.
struct CacheWaits {
  uint32_t lookup_ms = 20000;
  uint32_t collect_ms = 5000;
};

class EngineCache : public GCache, public GSync {
 public:
  static constexpr uint32_t kLookupWaitMs = 20000;

  explicit EngineCache(CacheWaits waits = CacheWaits());
  // Drops every reference (an exception on the way goes to the error log).
  ~EngineCache() override;
  EngineCache(const EngineCache&) = delete;
  EngineCache& operator=(const EngineCache&) = delete;

  // --- The core's operations (gcache.h) ---
  refptr<GCacheObj> GetObj(const char* name, GCacheObj::Factory factory = nullptr, const char* file = nullptr,
                           bool no_validate = false) override;
  // The object must be a CachedObject (W001 otherwise).
  void InsertObj(GCacheObj* object) override;
  void SetDirty(const char* name) override;
  void SetDirty(const std::vector<GStr>& names) override;
  void IncSharedVersion(const char* name) override;
  void SetAllDirty() override;
  void GC() override;
  GStr Display(GHttpRequest& request, const char* show) override;
  // Holds the mutex and runs the installed reader; C005 without one.
  AppDataContents Read(int fd, const GStr& key_material) override;

  // --- The cache's own ---
  // Drops the entry of the object's key while it holds this very object.
  void RemoveObj(CachedObject& object);
  // Expires the named object and its users; false (and nothing made) when
  // the cache does not hold it.
  bool SetExpired(const char* name) override;
  // Expires every object, without walking users: each is reached anyway.
  // The number of objects.
  int SetAllExpired() override;
  // A list value of the names of the objects whose class name equals
  // `class_name` in any case (null: every class) and that `match` finds in
  // their name (null: every name).
  refptr<ZenItem> ListObjects(const char* class_name, const ZenRegexp* match) override;

  int GetCount();
  const CacheWaits& GetWaits() const { return waits_; }

  // Holds the mutex for a scope; W002 (at "cache:<line>") after the lookup
  // wait.
  class Lock {
   public:
    Lock(EngineCache& cache, int line);

   private:
    GMutex::GLock lock_;
  };

 private:
  // The hash of keys: h = h * 31 + byte.
  struct KeyHash {
    size_t operator()(const GStr& key) const noexcept;
  };
  using ObjectMap = std::unordered_map<GStr, refptr<CachedObject>, KeyHash>;

  // The object of `key`; with `factory` one made and entered when absent.
  // Under the mutex.
  refptr<CachedObject> FindOrMake(const char* name, const GStr& key, GCacheObj::Factory factory, const char* file);
  void Enter(CachedObject& object);
  // The objects in map order, each with a reference; under the mutex.
  std::vector<refptr<CachedObject>> Snapshot();

  const CacheWaits waits_;
  ObjectMap objects_;
};

// The lower-case key of a name.
GStr CacheKey(const char* name);

// Reads a packaged application data file into `cache` (the reader, which
// knows the classes of the objects such files hold, lives above the cache).
using AppDataReader = AppDataContents (*)(EngineCache& cache, int fd, const GStr& key_material);
// Installs the reader for every cache (null: none). Call at start-up.
void InstallAppDataReader(AppDataReader reader);
