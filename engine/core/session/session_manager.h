// SessionManager: the engine's sessions, behind the application object's
// GSessionManager. It creates sessions under fresh random ids, finds them by
// the cookie value (the first 15 characters select; the key is the cookie
// reader's to compare), destroys and expires them, and its collection counts
// the active ones and drops the destroyed ones.
//
// When the default database has the table "session" (the application's
// session store mode above 0) every session has a row there (SessionStore):
// inserted by Create, rewritten by the collection once the session changed
// and has rested kRestSeconds (or by a forced collection, whatever its
// rest), deleted with the session, and read back by Reload when the manager
// is made. The collection leaves the table alone while half the default
// context's connections (by integer division) are in use, unless forced.
//
// Invariants:
// - Every id in the map is unique; a destroyed session stays in the map
//   (and is never found) until the next collection removes it.
// - Lock order: the manager mutex, then a session's lock, then its scope's.
//   Every wait on the manager mutex is 30000 ms; a timeout raises the
//   application's mutex-timeout error (W002) with the source "session".
//
// Times are the application clock's (GGlobal::GetClock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/refptr.h"
#include "engine/core/global/gsession_manager.h"
#include "engine/core/session/gsession.h"
#include "engine/core/session/session_store.h"
#include "engine/foundation/sync/gsync.h"

class SessionManager : public GSessionManager, private GSync {
 public:
  static constexpr uint32_t kLockWaitMs = 30000;
  // A session used within this many seconds counts as active.
  static constexpr int64_t kActiveSeconds = 300;
  // A session used within this many seconds is not written back yet.
  static constexpr int64_t kRestSeconds = 30;
  // The collection's writing stops once the background run has lasted this long.
  static constexpr double kStoreBudgetMs = 30000;

  // Touch modes of Find.
  enum Touch { kNoTouch = 0, kTouchUnlessExpired = 1, kTouchAlways = 2 };

  explicit SessionManager(GGlobal& global);
  ~SessionManager() override;

  // The manager of `global`; null when it has none.
  static SessionManager* Of(GGlobal& global);

  // Loads the stored sessions (nothing without a store): rows unused for
  // longer than "session_agelimit" are deleted first; a row whose data is
  // broken is left out silently, one whose scope cannot be read goes to the
  // error log. The application's saved-URL counter then follows the highest
  // number read. Database failures pass on.
  void Reload() override;

  // A new live session in the map, for a client `host`.
  refptr<GSession> Create(refptr<IdentityNode> identity, int32_t timeout_minutes, const GStr& host);
  // The live session whose id starts `value`, or null. Characters 16 to 30
  // of a longer `value` must be the session's key (compared in constant
  // time). A session whose identity is no longer a "user" is destroyed
  // instead of found.
  refptr<GSession> Find(const char* value, Touch touch);
  // True when a live session was found and is now destroyed.
  bool Destroy(const char* value);
  // Destroys the sessions idle since before now - `age_limit_minutes` whose
  // own timeout (if any) has passed too; never those with a negative
  // timeout. The number destroyed (already destroyed ones count again).
  int32_t Expire(int32_t age_limit_minutes);
  // Counts the active sessions (and the peak); with `expiry_pass` destroys
  // those idle beyond "session_agelimit"; removes the destroyed ones and,
  // with a store, deletes their rows and writes the changed sessions back
  // (`force`: also those used just now, whatever the connections in use).
  // Database failures pass on.
  void GC(bool expiry_pass, bool force) override;
  // The ids of the live sessions; of those whose login is `login` ("" for
  // sessions without identity).
  refptr<ZenItem> ListAll();
  refptr<ZenItem> ListByUser(const GStr& login);

  int32_t GetActiveCount() const { return active_; }
  int32_t GetPeakCount() const { return peak_; }
  size_t GetSize();
  size_t GetBucketCount();
  // Every session of the map, destroyed ones included (the sessions page).
  std::vector<refptr<GSession>> GetAll();

 private:
  using Map = std::unordered_map<std::string, refptr<GSession>>;
  template <class Matches>
  refptr<ZenItem> ListWhere(Matches matches);
  void RemoveDestroyed();
  // The collection's work on the store.
  void StoreChanges(bool force, bool any_destroyed, bool any_changed);
  void DeleteDestroyed();
  void WriteChanged(bool force);
  // The first session (in map order) that changed, is initialized and was
  // last used at `cut_off` or before; null when none is.
  refptr<GSession> NextToWrite(int64_t cut_off);
  // The session's serial form (GSession::Write), numbers in the C locale.
  static std::string SerialForm(GSession& session);
  // A stored row read back into the map; the caller holds the mutex.
  void ReloadRow(const std::string& id, const std::string* data, uint32_t& highest);

  GGlobal& global_;
  std::unique_ptr<SessionStore> store_;  // null: sessions live in memory only
  int64_t last_expiry_pass_ = 0;
  Map sessions_;
  int32_t active_ = 0;
  int32_t peak_ = 0;
};

// Makes the application objects' session managers SessionManager.
void InstallSessionLayer();
