// When an object is reloaded: the file check, the expiry, dirtying and
// expiring (with the users), and the base reload.
#include <typeinfo>

#include "engine/foundation/sync/gmutex.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/objects/cache/engine_cache.h"
#include "engine/values/scopes/scope_errors.h"

namespace {

// Guards the users walk of objects no cache holds (yet).
GMutex unowned_mutex;

// Clears a flag when the scope ends, also by an exception.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void CachedObject::Validate() {
  CacheEnvironment& environment = CacheEnv();
  const int64_t now = environment.Now();
  if (!file_.IsEmpty() && !shared_file_ && (!dirty_.load() || file_time_.load() == 0) && now >= next_check_.load()) {
    CheckFile(environment, now);
  }
  if (has_expiry_.load()) CheckExpiry();
  if (IsClean()) return;
  std::lock_guard<GCriticalSection> guard(lock_);
  if (!IsClean()) Reload(environment);
}

// The next check is set only once this one has noted what it found: a
// thread arriving meanwhile looks at the file itself rather than taking the
// object as clean while the change is still being noted.
void CachedObject::CheckFile(CacheEnvironment& environment, int64_t now) {
  const FileFingerprint file = TakeFingerprint(environment.Files(), file_);
  if (file.exists) {
    if (NoteFingerprint(file)) {
      file_time_.store(file.Seconds());
      SetDirty(true, true);
    }
  } else if (!dirty_.load() && file_time_.load() != 0) {
    SetDirty(true, true);  // gone: the reload reports it, again at every check
  }
  const bool recent = file.exists && file.Seconds() > now - kRecentChangeSeconds;
  next_check_.store(now + (recent ? kRecentFileCheckSeconds : kFileCheckSeconds));
}

// The object turns dirty together with noting the change, so that a thread
// that finds the change already noted also finds the object dirty.
bool CachedObject::NoteFingerprint(const FileFingerprint& fingerprint) {
  std::lock_guard<std::mutex> guard(state_lock_);
  if (seen_ == fingerprint) return false;
  seen_ = fingerprint;
  dirty_.store(true);
  return true;
}

// A pending expiry stays until it has passed: one looked at before its time
// must still expire the object later.
void CachedObject::CheckExpiry() {
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    if (!expiry_) return;
    GDateTime now;
    now.SetNow();
    if (GDateTime::Compare(now, *expiry_) < 0) return;
    expiry_.reset();
    has_expiry_.store(false);
  }
  if (!expired_.load()) SetExpired(true);
}

// The file's fingerprint before and after the load: a change while the
// subclass read it leaves the object dirty, so the next use loads it again
// instead of keeping a half-written version. A reload that began clean (an
// expiry) need not read the file, so what the object holds is still the
// version of the last load that began dirty; a file that differs from it
// afterwards leaves the object dirty too, whichever check saw the change
// first.
void CachedObject::Reload(CacheEnvironment& environment) {
  const bool watched = !file_.IsEmpty() && !shared_file_;
  const FileFingerprint before = watched ? TakeFingerprint(environment.Files(), file_) : FileFingerprint();
  const bool loading = dirty_.load();
  Flush();
  if (!watched) return;
  const FileFingerprint after = TakeFingerprint(environment.Files(), file_);
  bool stale;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    if (loading) loaded_ = before;
    seen_ = after;
    stale = !(loaded_ == after);
  }
  if (after.exists) file_time_.store(after.Seconds());
  if (stale) dirty_.store(true);
}

void CachedObject::SetDirty(bool propagate, bool touch_shared) {
  if (typeid(*this) == typeid(CachedObject)) changed_.store(CacheEnv().Now());
  dirty_.store(true);
  if (touch_shared && shared_file_ && !has_exception_.load()) UpdateSharedDir();
  SetExpired(propagate);
}

void CachedObject::SetExpired(bool propagate) {
  EngineCache* owner = GetOwner();
  GMutex::GLock lock(owner ? owner->GetMutex() : unowned_mutex.Handle(),
                     owner ? owner->GetWaits().lookup_ms : EngineCache::kLookupWaitMs);
  if (!lock) RaiseMutexTimeout("cacheobj", __LINE__);
  if (!IsStaticFile()) {
    expired_.store(true);
    std::lock_guard<std::mutex> guard(state_lock_);
    etags_.Empty();
  }
  if (!propagate) return;
  FlagScope visiting(visiting_);
  for (const refptr<CachedObject>& user : GetUsers()) {
    if (!user->visiting_) user->SetExpired(true);
  }
}

void CachedObject::SetDirtyRebuildingUsers(bool propagate, bool touch_shared, const char* source, int line,
                                           RebuildsUser rebuilds) {
  dirty_.store(true);
  if (touch_shared) UpdateSharedDir();
  EngineCache* owner = GetOwner();
  GMutex::GLock lock(owner ? owner->GetMutex() : unowned_mutex.Handle(),
                     owner ? owner->GetWaits().lookup_ms : EngineCache::kLookupWaitMs);
  if (!lock) RaiseMutexTimeout(source, line);
  expired_.store(true);
  if (!propagate) return;
  FlagScope visiting(visiting_);
  for (const refptr<CachedObject>& user : GetUsers()) {
    if (user->visiting_) continue;
    if (rebuilds(*user)) {
      user->SetDirty(true, false);
    } else {
      user->SetExpired(true);
    }
  }
}

void CachedObject::Flush() {
  changed_.store(CacheEnv().Now());
  refresh_count_.fetch_add(1);
  dirty_.store(false);
  expired_.store(false);
  cacheable_.store(kCacheable);
}
