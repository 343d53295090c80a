// CachedObject: the base of every object the engine keeps in its object
// cache (EngineCache), and the plain cached object itself, which stands for a
// database table or any other name that cached objects depend on (its class
// shows as "GCacheObj").
//
// It decides when an object must be reloaded:
// - dirty: its source changed (its file, the table of its name, all objects
//   flushed); the next use reloads it. The file is looked at every 10 s,
//   every second while it changed within the last two hours.
// - expired: what was derived from it (entity tags sent, generated output)
//   is outdated, because an object it uses changed or its expiry time
//   passed; the next use refreshes it.
// - not cacheable (0): every use refreshes it; manual (2): the page decides.
// Objects record which objects use them ("users"); expiring an object
// expires its users, each once, cycles included. Users are held weakly: a
// user that is gone is skipped.
//
// Several processes of one installation share a directory of touch files:
// an object without a file of its own gets the touch file of its name there,
// whose length is the object's shared version; dirtying the object rewrites
// it, and the other processes' change watch dirties their object in turn.
//
// GCacheObj is a virtual base: a catalogue derives from this class and from
// its class of the core's seam (cached_catalogues.h), and stays one object.
//
// Contract for subclasses: Flush runs under the object lock (GetLock),
// reloads the source when the object is dirty (it may keep its data when it
// is only expired), stores a failed load with SetException (every user
// rethrows it until the next change) and ends with the base Flush. Write and
// Read call the base first and then handle their own data; Read leaves the
// object expired and not dirty. Display overrides call the base and append
// their block under the object lock. SetDirty and SetExpired overrides run
// under the cache's mutex: they must not take the object lock.
//
// Threads: any request thread and the background thread. The flags are
// atomics, so a use of a clean object takes no lock. Lock order: the object
// lock first, the cache's mutex second (a reload may look up other objects);
// the small state lock is taken last and never held while calling out.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/refptr.h"
#include "engine/core/cache/gcache_obj.h"
#include "engine/core/stats/gprofile.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/foundation/text/gstr.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/objects/cache/file_fingerprint.h"
#include "engine/objects/cache/object_link.h"

class CacheEnvironment;
class EngineCache;

class CachedObject : public virtual GCacheObj, public GProfile {
 public:
  // The file is looked at no more often than this...
  static constexpr int64_t kFileCheckSeconds = 10;
  // ...and every second while it changed this recently (or lies ahead).
  static constexpr int64_t kRecentChangeSeconds = 7200;
  static constexpr int64_t kRecentFileCheckSeconds = 1;
  // The shared version runs from 0 to 32767 and starts again at 0.
  static constexpr int kSharedVersions = 32768;

  // `name` as the creator spells it (null: none, for a record about to be
  // read); `file` the physical file or null. Dirty, not expired, cacheable.
  // Without a file, a name and a shared directory give the object its touch
  // file. A file below the source directory gives the object its guid.
  CachedObject(const char* name, const char* file);
  ~CachedObject() override;
  CachedObject(const CachedObject&) = delete;
  CachedObject& operator=(const CachedObject&) = delete;

  // The factory of plain objects (GCache::GetObj).
  static GCacheObj* Create(const char* name, const char* file);
  // A plain object read from a record of the application data file.
  static refptr<CachedObject> ReadNew(std::istream& in);

  // --- The seam's operations (gcache_obj.h) ---
  GStr GetName() const override { return name_; }
  GStr GetFilePath() const override { return file_; }
  bool IsDirty() const override { return dirty_.load(); }
  // The cacheable state: 0 not cacheable, 1 cacheable, 2 manual.
  int GetLoadState() const override { return cacheable_.load(); }
  void Validate() override;
  void Uses(const char* name, const char* file, Factory factory) override;
  // The expiry becomes `date` when none is pending or `date` is earlier; the
  // object is no longer expired then. A later date is ignored.
  void SetExpires(const GDateTime& date) override;
  // Expires the object (a static file keeps its flag and entity tags) and,
  // with `propagate`, its users. Holds the owner cache's mutex (20 s, W002).
  void SetExpired(bool propagate) override;
  void SetCacheable(int cacheable) override { cacheable_.store(cacheable); }
  // A tag already listed (a whole entry of the comma-separated list) is not
  // added again.
  void AddETag(const char* tag) override;
  // Replaces the list with `tags` (a new version of a static file).
  void SetETags(const GStr& tags);
  void SetSharedVersion(int version) override;
  // The plain class records the change time; dirty; the touch file is
  // rewritten when asked (and no failed load is stored); then SetExpired.
  void SetDirty(bool propagate, bool touch_shared) override;
  // The base reload: changed now, one refresh more, clean and cacheable.
  void Flush() override;
  GStr Display(GHttpRequest& request) override;
  CachedObjectFacts GetFacts() override;

  // --- Hooks of subclasses ---
  // The cache's collection (the background thread's pass); nothing here.
  virtual void GC() {}
  // The record of the application data file: name NUL, the changed time in
  // decimal, ":", the cacheable letter F, T or M, the guid NUL, the expiry
  // NUL. Reading takes any other letter as T, raises C005 when the ":" is
  // missing, and leaves the object expired and not dirty.
  virtual void Write(std::ostream& out);
  virtual void Read(std::istream& in);
  // Whether the object's content is built from the access rights (a module,
  // a per-user model): a change of the rights then dirties it rather than
  // only expiring it.
  virtual bool BuiltFromRights() const { return false; }

  // --- State ---
  // The lower-case name: the object's key in the cache.
  const GStr& GetKey() const { return key_; }
  bool IsExpired() const { return expired_.load(); }
  bool IsSharedFile() const { return shared_file_; }
  // "GCacheObj" for plain objects, else the subclass's name (without its
  // namespaces).
  GStr GetClassName() const;
  int64_t GetCreatedTime() const { return created_.load(); }
  int64_t GetChangedTime() const { return changed_.load(); }
  int64_t GetFileTime() const { return file_time_.load(); }
  int GetRefreshCount() const { return refresh_count_.load(); }
  int GetSharedVersion() const { return shared_version_.load(); }
  // Guards reloads and the subclass's data; recursive.
  GCriticalSection& GetLock() { return lock_; }

  // --- Dependencies ---
  // Lists `user` among the objects that use this one (in place of a gone or
  // replaced object of its name), and this one among the user's uses.
  void AddUser(CachedObject* user);
  // The users still alive; those that are gone are forgotten.
  std::vector<refptr<CachedObject>> GetUsers();
  // The names of the objects this one uses, each followed by a line feed.
  GStr GetUses();

  // --- Load failures ---
  // Keeps `exception` (null: none) in place of the one kept before; it no
  // longer counts as in flight. Under the object lock.
  void SetException(GFatalExc* exception);
  // Raises a copy of the kept exception; returns when there is none.
  void RethrowException();
  bool HasException() const { return has_exception_.load(); }
  // A kept H015 (404 Not Found).
  bool IsNotFound();

  // --- Texts ---
  GStr GetETags();
  // The guid may be set once (W001 "_guid==NULL" otherwise).
  void SetGuid(const char* guid);
  GStr GetGuid();
  // The pending expiry in the default date text; "" when none.
  GStr GetExpiresText();

  // --- The cache ---
  EngineCache* GetOwner() const { return owner_.load(); }
  void SetOwner(EngineCache* owner) { owner_.store(owner); }
  // No owner from now on, when `owner` is it (the cache lets the object go).
  void DropOwner(EngineCache* owner) { owner_.compare_exchange_strong(owner, nullptr); }
  // Drops the owner cache's entry of the object's key.
  void RemoveFromCache();

  // --- The shared directory ---
  // Rewrites the touch file with the version as its length; a file that
  // cannot be written is traced ("Touching of file %s failed: %s").
  void UpdateSharedDir();
  // The next version (32767 is followed by 0), then UpdateSharedDir.
  void IncSharedVersion();

  // --- System-information page ---
  // The refresh figures as a text block (from two refreshes on), or as the
  // cells of a table row after its name cell, ending the row.
  GStr DisplayRefreshStats(bool text_form);
  // The sortable heads of those cells, ending the row.
  static GStr DisplayRefreshHeader(const char* sort, const char* more_query);

 protected:
  // A static file keeps its expired flag and entity tags when it expires
  // (its users still expire).
  virtual bool IsStaticFile() const { return false; }
  // Whether a change of this object rebuilds `user` (SetDirty) rather than
  // only expiring it.
  using RebuildsUser = bool (*)(const CachedObject& user);
  static bool RebuildsUsersBuiltFromRights(const CachedObject& user) { return user.BuiltFromRights(); }
  // SetDirty of the rights and the XML models: dirty, the touch file
  // rewritten when asked, expired (the entity tags stay) and, with
  // `propagate`, the users `rebuilds` picks dirtied and the others expired.
  // Holds the owner cache's mutex (20 s, W002 at "`source`:`line`").
  void SetDirtyRebuildingUsers(bool propagate, bool touch_shared, const char* source, int line,
                               RebuildsUser rebuilds = &RebuildsUsersBuiltFromRights);

 private:
  // Validate's steps: the file check, the expiry, the reload.
  void CheckFile(CacheEnvironment& environment, int64_t now);
  void CheckExpiry();
  bool IsClean() const { return !dirty_.load() && !expired_.load() && cacheable_.load() != 0; }
  void Reload(CacheEnvironment& environment);
  // Records the file's fingerprint; whether it differs from the last one (the
  // object is then dirty already).
  bool NoteFingerprint(const FileFingerprint& fingerprint);
  void InitSharedFile(CacheEnvironment& environment);
  void AppendUse(const GStr& name);
  // The users' lines of the page, `depth` deep, each user once per path.
  void DisplayUsers(GHttpRequest& request, int depth, std::vector<const CachedObject*>& path, GStr& page);
  GStr DisplayException();

  GStr name_;
  GStr key_;
  GStr file_;
  bool shared_file_ = false;
  std::atomic<EngineCache*> owner_{nullptr};
  std::shared_ptr<ObjectLink> link_;

  std::atomic<bool> dirty_{true};
  std::atomic<bool> expired_{false};
  std::atomic<int> cacheable_{kCacheable};
  // Set while the users are walked to expire them (under the cache mutex).
  bool visiting_ = false;

  std::atomic<int64_t> created_;
  std::atomic<int64_t> file_time_{0};
  std::atomic<int64_t> changed_{0};
  std::atomic<int64_t> next_check_{0};
  std::atomic<int> refresh_count_{0};
  std::atomic<int> shared_version_{0};
  std::atomic<bool> has_expiry_{false};
  std::atomic<bool> has_exception_{false};

  // The object lock: reloads, the kept exception, the subclass's data.
  GCriticalSection lock_;
  std::unique_ptr<GFatalExc> exception_;

  // The state lock (a leaf): everything below.
  std::mutex state_lock_;
  std::optional<GDateTime> expiry_;
  GStr etags_;
  GStr uses_;
  GStr guid_;
  std::map<GStr, std::shared_ptr<ObjectLink>> users_;
  // The last fingerprint a check or reload saw, and the one of the version
  // the object holds (taken before the last load that began dirty).
  FileFingerprint seen_;
  FileFingerprint loaded_;

  // One writer of the touch file at a time.
  std::mutex touch_lock_;
};
