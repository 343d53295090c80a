// GCMutex: a named lock shared by every request of the engine process, kept
// in the object cache as "mutex::<name>" (the zmonitor tag's lock).
//
// It holds two independent locks: a mutex (recursive for the thread that
// holds it) and a reader/writer lock (not re-entrant for writers). A holder
// of one does not exclude a holder of the other; they share only the name,
// the count of waiting requests and the owner fields, which say who holds
// the lock so that a time-out or an overload can name them.
//
// Threads: the waiter count is atomic and read without a lock; the owner
// fields are guarded by the object lock, which is never held while a lock
// of this object is waited for or a body runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/refptr.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/foundation/sync/grwlock.h"
#include "engine/objects/cache/cached_object.h"

class GHttpRequest;

class GCMutex : public CachedObject {
 public:
  explicit GCMutex(const char* name);

  // The object "mutex::<name>" of the application's cache, made when new;
  // W001 "mnode!=NULL" when the cache holds another kind of object there.
  static refptr<GCMutex> Find(const GStr& name);
  // The cache's factory.
  static GCacheObj* Create(const char* name, const char* file);

  GMutex& GetMutex() { return mutex_; }
  GRWLock& GetRWLock() { return rwlock_; }

  // Requests waiting for either lock: raised before a wait, lowered after.
  std::atomic<int32_t>& Waiters() { return waiters_; }
  // Whether a request is recorded as holding a lock.
  bool HasOwner();

  // With a request: records it (its login or "anonymous", the engine time,
  // its path and client) and `location` as the holder; without: nobody.
  void SetOwner(GHttpRequest* request, const GStr& location);
  // Sets "waiters" on `error` and, with a holder, "owner", "owner_path",
  // "owner_host", "owner_location", "owner_timestamp" (a datetime) and
  // "owner_duration".
  void AddOwnerInfo(GErrMsg& error);

  // The base page, then the waiters and the holder.
  GStr Display(GHttpRequest& request) override;

 private:
  GMutex mutex_;
  GRWLock rwlock_;
  std::atomic<int32_t> waiters_{0};
  // Guarded by the object lock; lock_time_ 0 when nobody holds.
  GStr owner_;
  int64_t lock_time_ = 0;
  GStr owner_location_;
  GStr owner_path_;
  GStr owner_host_;
};
