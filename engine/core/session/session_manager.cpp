/*
 * Keeps the sessions in a map by id, guarded by the manager's mutex, and mirrors them in a store
 * when one is configured. Create adds a session to both, and Find checks and refreshes it for each
 * lookup. Destroying only stamps a session: Find refuses it from then on, and a later GC removes
 * it from the map and the store. GC also collects the dirty sessions and writes them back in
 * batches, and Reload fills the map from the stored rows.
 */
#include "engine/core/session/session_manager.h"

#include <locale>
#include <memory>
#include <sstream>
#include <vector>

#include "engine/core/global/gglobal.h"
#include "engine/core/global/session_manager_factory.h"
#include "engine/core/session/session_token.h"
#include "engine/foundation/errors/exception_report.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/values/model/zen_list.h"

// Expands to two statements and declares the lock in the caller's block, so it cannot be the lone
// body of an `if`, and the mutex stays held until that block ends.
#define LOCK_SESSIONS(lock)                            \
  GMutex::GLock lock(GetMutex(), kLockWaitMs);         \
  if (!lock) global_.ThrowMutexTimeout("session", __LINE__)

SessionManager::SessionManager(GGlobal& global) : global_(global) {
  const int mode = global.GetTableFlags().session_store_mode;
  // Without a store the sessions live in memory only; Create, GC and Reload test `store_` for
  // this.
  if (mode <= 0) return;
  GStr server_name;
  global.GetParameter("servername", server_name);
  store_ = MakeSessionStore(mode, server_name);
}

SessionManager::~SessionManager() = default;

SessionManager* SessionManager::Of(GGlobal& global) {
  // Null when the global's manager is of another class or there is none.
  return dynamic_cast<SessionManager*>(global.GetSessionManager());
}

refptr<GSession> SessionManager::Create(refptr<IdentityNode> identity, int32_t timeout_minutes, const GStr& host) {
  LOCK_SESSIONS(lock);
  std::string id;
  // Draws again while the id is taken, also by a destroyed session that GC has not removed yet.
  do {
    id = NewSessionToken();
  } while (sessions_.count(id));
  refptr<GSession> session =
      new GSession(global_, id, NewSessionToken(), std::move(identity), timeout_minutes, host, global_.GetClock());
  sessions_[id] = session;
  if (store_) {
    const refptr<IdentityNode> owner = session->GetIdentity();
    // The row must exist from the start: WriteChanged only updates rows, and takes a missing one
    // to mean that the session was deleted elsewhere.
    store_->Insert(id, session->GetCreated(), owner ? owner->id : 0, SerialForm(*session));
  }
  session->RunInitializer(true);
  return session;
}

refptr<GSession> SessionManager::Find(const char* value, Touch touch) {
  const std::string text(value);
  const std::string id = text.substr(0, kSessionTokenLength);
  LOCK_SESSIONS(lock);
  const auto found = sessions_.find(id);
  if (found == sessions_.end() || found->second->IsDestroyed()) return nullptr;
  // An id may come with its key; a wrong key must not reach another user's
  // session and identity.
  if (text.size() > kSessionTokenLength &&
      !TokensMatch(text.substr(kSessionTokenLength, kSessionTokenLength).c_str(), found->second->GetKey().c_str())) {
    return nullptr;
  }
  refptr<GSession> session = found->second;
  session->RefreshIdentity();
  refptr<IdentityNode> identity = session->GetIdentity();
  // A session without an identity passes; one whose identity is of another type than "user" is
  // ended on the spot.
  if (identity && identity->type != "user") {
    session->MarkDestroyed(global_.GetClock());
    return nullptr;
  }
  const int64_t now = global_.GetClock();
  // With kTouchUnlessExpired an expired session is returned untouched, so the caller can still see
  // that it expired; a touch would restart its idle time.
  if (touch == kTouchAlways || (touch == kTouchUnlessExpired && !session->IsExpired(now))) session->Touch(now);
  session->RunInitializer(false);
  return session;
}

bool SessionManager::Destroy(const char* value) {
  // Looked up without a touch, and with the same key check as any other lookup. The session stays
  // in the map until GC removes it.
  refptr<GSession> session = Find(value, kNoTouch);
  if (!session) return false;
  session->MarkDestroyed(global_.GetClock());
  return true;
}

int32_t SessionManager::Expire(int32_t age_limit_minutes) {
  const int64_t now = global_.GetClock();
  const int64_t cut_off = now - static_cast<int64_t>(age_limit_minutes) * 60;
  int32_t destroyed = 0;
  LOCK_SESSIONS(lock);
  for (auto& [id, session] : sessions_) {
    const int32_t timeout = session->GetTimeout();
    // A negative timeout exempts the session, and a positive one must have run out as well. With
    // an age limit of 10 minutes and 20 idle minutes, a session with timeout 30 stays and one with
    // timeout 0 goes.
    if (timeout < 0 || (timeout > 0 && !session->IsExpired(now))) continue;
    if (session->GetLastUsed() > cut_off) continue;
    // Any non-zero stamp counts as destroyed; a session ended earlier keeps its clock stamp.
    session->MarkDestroyed(1);
    ++destroyed;
  }
  return destroyed;
}

void SessionManager::GC(bool expiry_pass, bool force) {
  TraceScope scope("GSessionManager::GC");
  const int64_t now = global_.GetClock();
  const int64_t cut_off = expiry_pass ? now - static_cast<int64_t>(SessionAgeLimitMinutes(global_)) * 60 : 0;
  bool any_destroyed = false;
  bool any_changed = false;
  {
    // This block holds the mutex for the scan only; the store work below takes it again in short
    // steps.
    LOCK_SESSIONS(lock);
    int32_t active = 0;
    for (auto& [id, session] : sessions_) {
      const int64_t last_used = session->GetLastUsed();
      if (last_used >= now - kActiveSeconds) ++active;
      if (expiry_pass) {
        if (last_used < cut_off) session->MarkDestroyed(1);
        // A touch does not make a session dirty, so its new last use would not reach the store,
        // and Reload could delete the row as unused.
        if (last_used >= last_expiry_pass_) session->SetDirty();
      }
      any_destroyed = any_destroyed || session->IsDestroyed();
      any_changed = any_changed || session->IsDirty() || session->Scope().IsChanged();
    }
    active_ = active;
    if (active_ > peak_) peak_ = active_;
  }
  if (expiry_pass) last_expiry_pass_ = now;
  if (store_) {
    StoreChanges(force, any_destroyed, any_changed);
  } else if (any_destroyed) {
    RemoveDestroyed();
  }
}

void SessionManager::StoreChanges(bool force, bool any_destroyed, bool any_changed) {
  if (!any_destroyed && !any_changed) return;
  const int32_t active = store_->GetActiveConnections();
  // With a limit of 20 connections, 10 active ones put the work off and 9 do not. Nothing is lost:
  // stamps and dirty flags stay set for the next GC.
  if (!force && active >= store_->GetConnectionsLimit() / 2) {
    TraceLine("Not doing db updates now (%d other active db connections)", active);
    return;
  }
  // Deleting goes first because NextToWrite does not look at the destroyed stamp; sessions already
  // out of the map are not written again.
  if (any_destroyed) DeleteDestroyed();
  if (any_changed) WriteChanged(force);
}

void SessionManager::DeleteDestroyed() {
  TraceLine("Destroying deleted sessions");
  // Released outside the mutex: a session's last release may run long.
  std::vector<refptr<GSession>> removed;
  // Declared after `removed`, so the mutex is given up before the vector releases the sessions.
  LOCK_SESSIONS(lock);
  std::vector<std::string> ids;
  for (const auto& [id, session] : sessions_) {
    if (session->IsDestroyed()) ids.push_back(id);
  }
  // The rows go before the map entries: if the store throws, the stamped sessions are still in the
  // map for a later pass.
  store_->Delete(ids);
  for (const std::string& id : ids) {
    removed.push_back(sessions_[id]);
    sessions_.erase(id);
  }
}

void SessionManager::WriteChanged(bool force) {
  TraceLine("Saving updated sessions");
  // Sessions used within the last kRestSeconds wait for a later run, unless `force` moves the
  // cut-off to now.
  const int64_t cut_off = global_.GetClock() - (force ? 0 : kRestSeconds);
  std::unique_ptr<SessionUpdates> updates = store_->BeginUpdates();
  // The loop moves on because SerialForm clears the flags that NextToWrite looks for. The mutex is
  // held for each pick, not during the store's update.
  while (refptr<GSession> session = NextToWrite(cut_off)) {
    const int64_t last_used = session->GetLastUsed();
    // No row: another process deleted the session.
    if (!updates->Update(session->GetId(), last_used, SerialForm(*session))) session->MarkDestroyed(1);
    // Tested after an update, so even a slow run saves one session; the others stay dirty for the
    // next run.
    if (!force && global_.BackgroundRunTime() > kStoreBudgetMs) {
      TraceLine("Running too slowly (server under high load) - aborting background run");
      break;
    }
  }
  // Also reached after the break, so the updates made so far are committed.
  updates->Commit();
}

refptr<GSession> SessionManager::NextToWrite(int64_t cut_off) {
  LOCK_SESSIONS(lock);
  for (const auto& [id, session] : sessions_) {
    const bool changed = session->IsDirty() || session->Scope().IsChanged();
    // A session read from the store counts as uninitialized until its first Find, and is not
    // written before that.
    if (changed && session->IsInitialized() && session->GetLastUsed() <= cut_off) return session;
  }
  return nullptr;
}

void SessionManager::Reload() {
  if (!store_) return;
  TraceScope scope("GSessionManager::Reload");
  LOCK_SESSIONS(lock);
  const int64_t limit_seconds = static_cast<int64_t>(SessionAgeLimitMinutes(global_)) * 60;
  TraceLine("Deleting obsolete records");
  // Old rows are deleted before loading, so they never enter the map. The default limit of 10080
  // minutes makes 604800 seconds.
  const int32_t deleted = store_->DeleteUnusedSince(global_.GetClock() - limit_seconds);
  TraceLine("Deleted %d records", deleted);
  TraceLine("Loading active sessions");
  uint32_t highest = 0;
  store_->ReadAll([&](const std::string& id, const std::string* data) { ReloadRow(id, data, highest); });
  // Keeps new URL numbers above the loaded ones: a highest of 41 continues at 42, and without any
  // saved URL counting starts at 1.
  global_.SetNextURLNumber(static_cast<int32_t>(highest) + 1);
}

void SessionManager::ReloadRow(const std::string& id, const std::string* data, uint32_t& highest) {
  if (data == nullptr || data->empty()) {
    TraceLine("Session %s has no data - skipping!", id.c_str());
    return;
  }
  TraceLine("Reloading data for session %s (%d bytes)", id.c_str(), static_cast<int>(data->size()));
  // Caught for each row, so one that cannot be parsed is reported and the rest still load.
  try {
    std::istringstream in(*data);
    // Must match the locale in SerialForm.
    in.imbue(std::locale::classic());
    if (refptr<GSession> session = GSession::Read(global_, id, in, highest)) sessions_[session->GetId()] = session;
  } catch (GFatalExc* raised) {
    // Takes ownership of the raised pointer, so it is freed even if the reporting throws.
    std::unique_ptr<GFatalExc> owned(raised);
    const refptr<GErrMsg>& error = owned->GetError();
    TraceLine("Parsing of session data failed: %s\n%s", error ? error->GetMessage().c_str() : "",
              error ? error->GetDetails().c_str() : "");
    ReportToErrorLog(*owned);
  }
}

std::string SessionManager::SerialForm(GSession& session) {
  std::ostringstream out;
  // A locale with digit grouping could write 1000 as "1,000", and the comma is a separator in the
  // serial form.
  out.imbue(std::locale::classic());
  session.Write(out);
  return out.str();
}

void SessionManager::RemoveDestroyed() {
  // Released outside the mutex: a session's last release may run long.
  std::vector<refptr<GSession>> removed;
  LOCK_SESSIONS(lock);
  for (auto entry = sessions_.begin(); entry != sessions_.end();) {
    if (entry->second->IsDestroyed()) {
      // The reference is moved out before the erase, so erasing the entry does not release the
      // session under the mutex.
      removed.push_back(std::move(entry->second));
      entry = sessions_.erase(entry);
    } else {
      ++entry;
    }
  }
}

// `matches` runs under the manager's mutex and may take a session's lock, so code holding a
// session lock must not call in here.
template <class Matches>
refptr<ZenItem> SessionManager::ListWhere(Matches matches) {
  refptr<ZenItem> list = new ZenItem();
  list->SetList();
  LOCK_SESSIONS(lock);
  for (auto& [id, session] : sessions_) {
    if (session->IsDestroyed() || !matches(*session)) continue;
    ZenItem item(id.c_str());
    list->GetList()->Append(&item, nullptr);
  }
  return list;
}

refptr<ZenItem> SessionManager::ListAll() {
  return ListWhere([](GSession&) { return true; });
}

refptr<ZenItem> SessionManager::ListByUser(const GStr& login) {
  // GetLogin gives "" without an identity, so an empty `login` lists the sessions nobody is logged
  // in to.
  return ListWhere([&login](GSession& session) { return session.GetLogin() == login; });
}

size_t SessionManager::GetSize() {
  LOCK_SESSIONS(lock);
  // Includes destroyed sessions that GC has not removed yet.
  return sessions_.size();
}

size_t SessionManager::GetBucketCount() {
  LOCK_SESSIONS(lock);
  return sessions_.bucket_count();
}

// The counted references keep the sessions alive after the mutex is released. Destroyed ones are
// included, so callers must check for them.
std::vector<refptr<GSession>> SessionManager::GetAll() {
  std::vector<refptr<GSession>> all;
  LOCK_SESSIONS(lock);
  all.reserve(sessions_.size());
  for (auto& [id, session] : sessions_) all.push_back(session);
  return all;
}

void InstallSessionLayer() {
  // The factory returns the manager as its base class; Of casts it back.
  InstallSessionManagerFactory([](GGlobal& global) -> GSessionManager* { return new SessionManager(global); });
}
