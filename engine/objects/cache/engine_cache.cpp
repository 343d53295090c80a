/*
 * Keeps one counted object per lower-case name and lets callers find, create, mark, list and
 * remove them. Lookups, marks and listings hold the mutex and go through FindOrMake or Snapshot;
 * objects get into the map through Enter, which keeps the owner link in step with the map. GetObj,
 * IncSharedVersion and GC take their references under the mutex but do the object's own work after
 * releasing it. Read runs a separately installed function with the mutex held, so calls from it
 * back into the cache on the same thread rely on the mutex being recursive.
 */
#include "engine/objects/cache/engine_cache.h"

#include <strings.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "engine/core/thread/gthread.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/scopes/scope_errors.h"
#include "engine/values/serial/invalid_data.h"

namespace {

// The object the calling thread generates; null outside a generation.
refptr<GCacheObj> CurrentGenerator() {
  auto* thread = dynamic_cast<GThread*>(CurrentValuesThread());
  return thread ? thread->GetGenerator() : nullptr;
}

}  // namespace

GStr CacheKey(const char* name) {
  GStr key(name);
  key.MakeLower();
  return key;
}

size_t EngineCache::KeyHash::operator()(const GStr& key) const noexcept {
  size_t hash = 0;
  // Unsigned bytes keep the result independent of whether char is signed. The key "ab" gives 97 *
  // 31 + 98 = 3105.
  for (const char* byte = key.c_str(); *byte; ++byte) hash = hash * 31 + static_cast<unsigned char>(*byte);
  return hash;
}

EngineCache::Lock::Lock(EngineCache& cache, int line) : lock_(cache.GetMutex(), cache.GetWaits().lookup_ms) {
  if (!lock_) RaiseMutexTimeout("cache", line);
}

EngineCache::EngineCache(CacheWaits waits) : waits_(waits), objects_(8) { objects_.max_load_factor(1.0f); }

EngineCache::~EngineCache() {
  try {
    ObjectMap dropped;
    // The map is emptied before the walk, so a call back into the cache from DropOwner finds no
    // entries and cannot disturb the iteration.
    dropped.swap(objects_);
    for (const auto& entry : dropped) entry.second->DropOwner(this);  // some outlive the cache
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> caught(raised);
    caught->Uncount();
    GLog::AppendError("Caught an exception in GCache::~GCache");
  }
}

refptr<GCacheObj> EngineCache::GetObj(const char* name, GCacheObj::Factory factory, const char* file,
                                      bool no_validate) {
  if (!name || !*name) return nullptr;
  refptr<GCacheObj> found;
  // The name "." stands for the object the calling thread is generating, which needs neither the
  // map nor the mutex.
  if (std::strcmp(name, ".") == 0) {
    found = CurrentGenerator();
  } else {
    const GStr key = CacheKey(name);
    Lock lock(*this, __LINE__);
    found = FindOrMake(name, key, factory, file && *file ? file : nullptr).get();
  }
  // Outside the mutex: the reload may look up other objects.
  if (found && !no_validate) found->Validate();
  return found;
}

refptr<CachedObject> EngineCache::FindOrMake(const char* name, const GStr& key, GCacheObj::Factory factory,
                                             const char* file) {
  // A hit ignores the factory and the file; they matter only while the name is absent.
  if (const auto entry = objects_.find(key); entry != objects_.end()) return entry->second;
  if (!factory) return nullptr;
  const refptr<GCacheObj> made = factory(name, file);
  if (!made) return nullptr;
  auto* object = dynamic_cast<CachedObject*>(made.get());
  G_ASSERT(object != nullptr, "cache");
  Enter(*object);
  return object;
}

void EngineCache::Enter(CachedObject& object) {
  object.SetOwner(this);
  refptr<CachedObject>& entry = objects_[object.GetKey()];
  // A displaced object must lose its owner link while the entry still holds it, for the assignment
  // below may release its last reference. Entering the same object again leaves the link alone.
  if (entry && entry.get() != &object) entry->DropOwner(this);
  entry = &object;  // releases the object the key held
}

void EngineCache::InsertObj(GCacheObj* object) {
  auto* cached = dynamic_cast<CachedObject*>(object);
  G_ASSERT(cached != nullptr, "cache");
  Lock lock(*this, __LINE__);
  Enter(*cached);
}

void EngineCache::RemoveObj(CachedObject& object) {
  // Declared before the lock, this reference goes after the mutex is released, so a last release
  // destroys the object outside it.
  const refptr<CachedObject> keep(&object);  // its last reference may be the map's
  Lock lock(*this, __LINE__);
  const auto entry = objects_.find(object.GetKey());
  // Another object may hold the key by now, and its entry must stay.
  if (entry == objects_.end() || entry->second.get() != &object) return;
  object.DropOwner(this);
  objects_.erase(entry);
}

void EngineCache::SetDirty(const char* name) {
  Lock lock(*this, __LINE__);
  // An unknown name gets a plain object here, so the mark has somewhere to live before anyone
  // looks the name up.
  FindOrMake(name, CacheKey(name), &CachedObject::Create, nullptr)->SetDirty(true, true);
}

void EngineCache::SetDirty(const std::vector<GStr>& names) {
  TraceScope trace("GCache::SetDirty", [&] { return GStr::Format("[%d names]", static_cast<int>(names.size())); });
  Lock lock(*this, __LINE__);
  for (const GStr& name : names) FindOrMake(name, CacheKey(name), &CachedObject::Create, nullptr)->SetDirty(true, true);
}

void EngineCache::IncSharedVersion(const char* name) {
  refptr<CachedObject> table;
  {
    Lock lock(*this, __LINE__);
    table = FindOrMake(name, CacheKey(name), &CachedObject::Create, nullptr);
  }
  // The reference in table keeps the object alive now that the mutex is free.
  table->IncSharedVersion();
}

bool EngineCache::SetExpired(const char* name) {
  Lock lock(*this, __LINE__);
  // With no factory this is a pure lookup, so an unknown name stays out of the map.
  const refptr<CachedObject> object = FindOrMake(name, CacheKey(name), nullptr, nullptr);
  if (!object) return false;
  object->SetExpired(true);
  return true;
}

void EngineCache::SetAllDirty() {
  Lock lock(*this, __LINE__);
  // Walking a copy keeps the loop valid even if an object's SetDirty changes the map.
  for (const refptr<CachedObject>& object : Snapshot()) object->SetDirty(false, true);
}

int EngineCache::SetAllExpired() {
  Lock lock(*this, __LINE__);
  const std::vector<refptr<CachedObject>> objects = Snapshot();
  for (const refptr<CachedObject>& object : objects) object->SetExpired(false);
  return static_cast<int>(objects.size());
}

void EngineCache::GC() {
  std::vector<refptr<CachedObject>> objects;
  {
    GMutex::GLock lock(GetMutex(), waits_.collect_ms);
    if (!lock) return;  // busy: the next pass collects
    // The copied references keep the objects alive through their hooks even when another thread
    // removes them meanwhile.
    objects = Snapshot();
  }
  // Outside the mutex: a hook takes its object's lock, which comes first.
  for (const refptr<CachedObject>& object : objects) object->GC();
}

refptr<ZenItem> EngineCache::ListObjects(const char* class_name, const ZenRegexp* match) {
  refptr<ZenItem> list = new ZenItem();
  list->SetList();
  MatchData data = match ? MakeMatchData(*match) : nullptr;
  Lock lock(*this, __LINE__);
  for (const refptr<CachedObject>& object : Snapshot()) {
    if (class_name && strcasecmp(object->GetClassName().c_str(), class_name) != 0) continue;
    const GStr& name = object->GetName();
    if (match && match->Match(name.c_str(), name.GetLength(), 0, data.get()) < 0) continue;
    const ZenItem item(name.c_str());
    list->AddToList(&item, nullptr, true);
  }
  return list;
}

int EngineCache::GetCount() {
  Lock lock(*this, __LINE__);
  return static_cast<int>(objects_.size());
}

std::vector<refptr<CachedObject>> EngineCache::Snapshot() {
  std::vector<refptr<CachedObject>> objects;
  objects.reserve(objects_.size());
  for (const auto& entry : objects_) objects.push_back(entry.second);
  return objects;
}

namespace {

std::atomic<AppDataReader> installed_reader{nullptr};

}  // namespace

void InstallAppDataReader(AppDataReader reader) { installed_reader.store(reader); }

AppDataContents EngineCache::Read(int fd, const GStr& key_material) {
  // Nothing else looks at the cache while the file fills it.
  Lock lock(*this, __LINE__);
  // Loaded once, so the check and the call use the same reader even if another is installed
  // meanwhile.
  const AppDataReader reader = installed_reader.load();
  if (!reader) RaiseInvalidData("This engine has no reader of application data files.");
  return reader(*this, fd, key_material);
}
