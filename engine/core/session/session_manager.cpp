#include "engine/core/session/session_manager.h"

#include <vector>

#include "engine/core/global/gglobal.h"
#include "engine/core/global/session_manager_factory.h"
#include "engine/core/session/session_token.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/values/model/zen_list.h"

#define LOCK_SESSIONS(lock)                            \
  GMutex::GLock lock(GetMutex(), kLockWaitMs);         \
  if (!lock) global_.ThrowMutexTimeout("session", __LINE__)

SessionManager::SessionManager(GGlobal& global) : global_(global) {}

SessionManager::~SessionManager() = default;

SessionManager* SessionManager::Of(GGlobal& global) {
  return dynamic_cast<SessionManager*>(global.GetSessionManager());
}

refptr<GSession> SessionManager::Create(refptr<IdentityNode> identity, int32_t timeout_minutes, const GStr& host) {
  LOCK_SESSIONS(lock);
  std::string id;
  do {
    id = NewSessionToken();
  } while (sessions_.count(id));
  refptr<GSession> session =
      new GSession(global_, id, NewSessionToken(), std::move(identity), timeout_minutes, host, global_.GetClock());
  sessions_[id] = session;
  session->RunInitializer(true);
  return session;
}

refptr<GSession> SessionManager::Find(const char* value, Touch touch) {
  const std::string id = std::string(value).substr(0, kSessionTokenLength);
  LOCK_SESSIONS(lock);
  const auto found = sessions_.find(id);
  if (found == sessions_.end() || found->second->IsDestroyed()) return nullptr;
  refptr<GSession> session = found->second;
  session->RefreshIdentity();
  refptr<IdentityNode> identity = session->GetIdentity();
  if (identity && identity->type != "user") {
    session->MarkDestroyed(global_.GetClock());
    return nullptr;
  }
  const int64_t now = global_.GetClock();
  if (touch == kTouchAlways || (touch == kTouchUnlessExpired && !session->IsExpired(now))) session->Touch(now);
  session->RunInitializer(false);
  return session;
}

bool SessionManager::Destroy(const char* value) {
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
    if (timeout < 0 || (timeout > 0 && !session->IsExpired(now))) continue;
    if (session->GetLastUsed() > cut_off) continue;
    session->MarkDestroyed(1);
    ++destroyed;
  }
  return destroyed;
}

void SessionManager::GC(bool expiry_pass) {
  const int64_t now = global_.GetClock();
  const int64_t cut_off = expiry_pass ? now - static_cast<int64_t>(SessionAgeLimitMinutes(global_)) * 60 : 0;
  bool any_destroyed = false;
  {
    LOCK_SESSIONS(lock);
    int32_t active = 0;
    for (auto& [id, session] : sessions_) {
      const int64_t last_used = session->GetLastUsed();
      if (last_used >= now - kActiveSeconds) ++active;
      if (expiry_pass) {
        if (last_used < cut_off) session->MarkDestroyed(1);
        if (last_used >= last_expiry_pass_) session->SetDirty();
      }
      any_destroyed = any_destroyed || session->IsDestroyed();
    }
    active_ = active;
    if (active_ > peak_) peak_ = active_;
  }
  if (expiry_pass) last_expiry_pass_ = now;
  if (any_destroyed) RemoveDestroyed();
}

void SessionManager::RemoveDestroyed() {
  // Released outside the mutex: a session's last release may run long.
  std::vector<refptr<GSession>> removed;
  LOCK_SESSIONS(lock);
  for (auto entry = sessions_.begin(); entry != sessions_.end();) {
    if (entry->second->IsDestroyed()) {
      removed.push_back(std::move(entry->second));
      entry = sessions_.erase(entry);
    } else {
      ++entry;
    }
  }
}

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
  return ListWhere([&login](GSession& session) { return session.GetLogin() == login; });
}

size_t SessionManager::GetSize() {
  LOCK_SESSIONS(lock);
  return sessions_.size();
}

size_t SessionManager::GetBucketCount() {
  LOCK_SESSIONS(lock);
  return sessions_.bucket_count();
}

std::vector<refptr<GSession>> SessionManager::GetAll() {
  std::vector<refptr<GSession>> all;
  LOCK_SESSIONS(lock);
  all.reserve(sessions_.size());
  for (auto& [id, session] : sessions_) all.push_back(session);
  return all;
}

void InstallSessionLayer() {
  InstallSessionManagerFactory([](GGlobal& global) -> GSessionManager* { return new SessionManager(global); });
}
