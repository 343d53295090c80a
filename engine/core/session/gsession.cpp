/*
 * Holds what one browser carries from request to request and the rules for changing it. The
 * session lock covers the identity, the request count and the saved URLs, while the time stamps
 * and flags are atomics that can be read without it. Changes to URLs and error lists set the dirty
 * flag, which later makes the session manager write the session to its store. Expiry is only
 * calculated here; ending a session means stamping it, and the manager drops it later.
 */
#include "engine/core/session/gsession.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "engine/core/global/gglobal.h"
#include "engine/core/session/session_initializer.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/model/zen_list.h"

namespace {

// Holds its own counted reference to the target, so a page may keep the alias after the session
// itself is released.
class SessionScopeAlias : public GTSScope {
 public:
  SessionScopeAlias(bool strict, bool read_only, GTSScope* target)
      : GTSScope(strict, read_only, target, true), target_(target) {}

 private:
  refptr<GTSScope> target_;  // an alias does not count its target
};

}  // namespace

namespace {
std::atomic<SessionInitializer> installed_initializer{nullptr};
}  // namespace

void InstallSessionInitializer(SessionInitializer initializer) { installed_initializer.store(initializer); }

SessionInitializer InstalledSessionInitializer() { return installed_initializer.load(); }

int32_t SessionAgeLimitMinutes(GGlobal& global) {
  GStr text;
  // Text without a leading number reads as 0 and "-5" as -5, so both fall back to the default of
  // 10080 minutes; "90" gives 90.
  if (!global.GetParameter("session_agelimit", text)) return GSession::kDefaultAgeLimitMinutes;
  const int32_t minutes = atoi(text.c_str());
  return minutes > 0 ? minutes : GSession::kDefaultAgeLimitMinutes;
}

GSession::GSession(GGlobal& global, const std::string& id, const std::string& key, refptr<IdentityNode> identity,
                   int32_t timeout_minutes, const GStr& host, int64_t now)
    : global_(global),
      id_(id.substr(0, 15)),
      key_(key.substr(0, 15)),
      identity_(std::move(identity)),
      host_(host),
      created_(now),
      last_used_(now),
      timeout_(timeout_minutes),
      scope_(new GTSScope("session", false, false, true)) {}

GSession::~GSession() = default;

void GSession::RunInitializer(bool keep) {
  // The flag is set only after the runner has returned or raised, and the manager does not store a
  // session whose flag is still unset.
  if (initialized_.load()) return;
  if (SessionInitializer run = InstalledSessionInitializer()) {
    try {
      run(*this, keep);
    } catch (GFatalExc* raised) {
      // Reported when raised; a failing initializer leaves the session usable.
      raised->Uncount();
      delete raised;
    }
  }
  initialized_.store(true);
}

int32_t GSession::GetRequestCount() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return request_count_;
}

// The counted copy stays valid when RefreshIdentity replaces the entry afterwards.
refptr<IdentityNode> GSession::GetIdentity() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return identity_;
}

GStr GSession::GetLogin() {
  refptr<IdentityNode> identity = GetIdentity();
  return identity ? identity->login : GStr();
}

// The exchange succeeds only on 0, so the first stamp stays: after 5000, a later call with 1
// returns 5000.
int64_t GSession::MarkDestroyed(int64_t stamp) {
  std::lock_guard<GCriticalSection> guard(lock_);
  int64_t expected = 0;
  destroyed_.compare_exchange_strong(expected, stamp);
  return destroyed_.load();
}

// With a timeout of 30 the session is still alive after exactly 1800 idle seconds and expired at
// 1801. A timeout of zero or below never expires here.
bool GSession::IsExpired(int64_t now) const {
  return timeout_ > 0 && now - GetLastUsed() > static_cast<int64_t>(timeout_) * 60;
}

// Leaves the dirty flag alone; the manager's expiry pass sets it for sessions used since the pass
// before.
int32_t GSession::Touch(int64_t now) {
  last_used_.store(now, std::memory_order_relaxed);
  return CountRequest();
}

int32_t GSession::CountRequest() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return ++request_count_;
}

void GSession::RefreshIdentity() {
  std::lock_guard<GCriticalSection> guard(lock_);
  if (!identity_) return;
  refptr<GCIdentity> catalogue = global_.GetIdentities();
  if (!catalogue) return;
  catalogue->Validate();
  // A login the catalogue no longer has as a "user" leaves the old entry in place.
  refptr<IdentityNode> current = catalogue->Find(identity_->login.c_str(), "user");
  if (current && current.get() != identity_.get()) identity_ = current;
}

int64_t GSession::GetTimeLeft(int64_t now) {
  const int64_t limit = timeout_ != 0 ? timeout_ : SessionAgeLimitMinutes(global_);
  // Timeout 30, last used at 1000, now 1600: 1000 + 1800 - 1600 leaves 1200 seconds. The result
  // turns negative once the time has passed.
  return GetLastUsed() + limit * 60 - now;
}

// A URL already saved keeps its number whatever `wanted` says. With "a" under 7, saving "b" with 7
// drops "a" and gives "b" the 7; a wanted number that no URL holds is ignored and a fresh one is
// drawn.
uint32_t GSession::SaveURL(const GStr& url, uint32_t wanted) {
  std::lock_guard<GCriticalSection> guard(lock_);
  const auto saved = saved_urls_.find(url.c_str());
  if (saved != saved_urls_.end()) return saved->second;
  dirty_.store(true);
  if (wanted != 0) {
    for (auto entry = saved_urls_.begin(); entry != saved_urls_.end(); ++entry) {
      if (entry->second != wanted) continue;
      saved_urls_.erase(entry);
      saved_urls_[url.c_str()] = wanted;
      return wanted;
    }
  }
  const uint32_t number = static_cast<uint32_t>(global_.NextURLNumber());
  saved_urls_[url.c_str()] = number;
  return number;
}

GStr GSession::FetchURL(uint32_t number) {
  std::lock_guard<GCriticalSection> guard(lock_);
  for (const auto& [url, saved_number] : saved_urls_) {
    if (saved_number == number) return GStr(url.c_str());
  }
  return GStr();
}

void GSession::AddRequestErrors(ZenItem& errors, uint32_t request_number) {
  std::lock_guard<GCriticalSection> guard(lock_);
  refptr<ZenItem> found = scope_->GetVariable("requests", -1);
  // A copy of its own: other holders of the old list keep what they had.
  refptr<ZenItem> requests = found ? new ZenItem(*found, true) : new ZenItem();
  // A page may have stored something other than a list under this name.
  if (!requests->GetList()) requests->SetList();
  char name[24];
  snprintf(name, sizeof(name), "r%u", request_number);
  ZenList& list = *requests->GetList();
  list.Append(&errors, name);
  // One entry comes in per call, so dropping one is enough: the 21st pushes out the oldest, at
  // index 0.
  if (list.GetCount() > kKeptRequestErrors) list.RemoveItem(0);
  requests->SetLowerName("requests");
  scope_->SetVariable("requests", requests.get(), true);
  dirty_.store(true);
}

refptr<GScope> GSession::GetScope(bool strict, bool read_only) {
  if (scope_->IsStrict() == strict && scope_->IsReadOnly() == read_only) return scope_.get();
  return new SessionScopeAlias(strict, read_only, scope_.get());
}
