// SessionManager: the engine's sessions in memory, behind the application
// object's GSessionManager. It creates sessions under fresh random ids,
// finds them by the cookie value (the first 15 characters select; the key is
// the cookie reader's to compare), destroys and expires them, and its
// collection counts the active ones and drops the destroyed ones.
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
#include <string>
#include <unordered_map>
#include <vector>

#include "common/refptr.h"
#include "engine/core/global/gsession_manager.h"
#include "engine/core/session/gsession.h"
#include "engine/foundation/sync/gsync.h"

class SessionManager : public GSessionManager, private GSync {
 public:
  static constexpr uint32_t kLockWaitMs = 30000;
  // A session used within this many seconds counts as active.
  static constexpr int64_t kActiveSeconds = 300;

  // Touch modes of Find.
  enum Touch { kNoTouch = 0, kTouchUnlessExpired = 1, kTouchAlways = 2 };

  explicit SessionManager(GGlobal& global);
  ~SessionManager() override;

  // The manager of `global`; null when it has none.
  static SessionManager* Of(GGlobal& global);

  // Sessions live in memory only until a session store exists: nothing to load.
  void Reload() override {}

  // A new live session in the map, for a client `host`.
  refptr<GSession> Create(refptr<IdentityNode> identity, int32_t timeout_minutes, const GStr& host);
  // The live session whose id starts `value`, or null. A session whose
  // identity is no longer a "user" is destroyed instead of found.
  refptr<GSession> Find(const char* value, Touch touch);
  // True when a live session was found and is now destroyed.
  bool Destroy(const char* value);
  // Destroys the sessions idle since before now - `age_limit_minutes` whose
  // own timeout (if any) has passed too; never those with a negative
  // timeout. The number destroyed (already destroyed ones count again).
  int32_t Expire(int32_t age_limit_minutes);
  // Counts the active sessions (and the peak); with `expiry_pass` destroys
  // those idle beyond "session_agelimit"; removes the destroyed ones.
  void GC(bool expiry_pass) override;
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

  GGlobal& global_;
  int64_t last_expiry_pass_ = 0;
  Map sessions_;
  int32_t active_ = 0;
  int32_t peak_ = 0;
};

// Makes the application objects' session managers SessionManager.
void InstallSessionLayer();
