// GSession: the requests of one browser tied together across time. It has a
// random id that travels in the session cookie, a second random key that the
// cookie must also carry, an identity (the logged-in user, or none), a
// "session" scope of its own, a list of saved URLs and the error lists of its
// last requests.
//
// Invariants:
// - Id and key are 15 lower-case hex characters each, or both empty for a
//   session that is not kept by the manager yet.
// - The destroyed stamp only ever goes from 0 to non-zero; a destroyed
//   session is never found again, requests holding it keep it alive.
// - The session lock guards identity, counters, saved URLs and flags; the
//   scope has its own lock and is taken after the session lock.
//
// Times are the engine clock's seconds, passed in by the caller, so that the
// session itself reads no clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/scopes/gts_scope.h"

class GGlobal;

class GSession : public RefBase_TS {
 public:
  // Minutes a session may idle when neither its own timeout nor
  // "session_agelimit" says otherwise: one week.
  static constexpr int32_t kDefaultAgeLimitMinutes = 10080;
  // The error lists of this many requests are kept in "requests".
  static constexpr int kKeptRequestErrors = 20;

  // `global` outlives the session (its manager goes before it); `host` is the
  // client of the request that made it; `now` its creation time.
  GSession(GGlobal& global, const std::string& id, const std::string& key, refptr<IdentityNode> identity,
           int32_t timeout_minutes, const GStr& host, int64_t now);
  ~GSession() override;
  GSession(const GSession&) = delete;
  GSession& operator=(const GSession&) = delete;

  const std::string& GetId() const { return id_; }
  const std::string& GetKey() const { return key_; }
  const GStr& GetHost() const { return host_; }
  int64_t GetCreated() const { return created_.load(std::memory_order_relaxed); }
  // Counts the session as made at `now` (a page that starts it afresh).
  void ResetCreated(int64_t now) {
    created_.store(now, std::memory_order_relaxed);
    SetDirty();
  }
  int64_t GetLastUsed() const { return last_used_.load(std::memory_order_relaxed); }
  int32_t GetTimeout() const { return timeout_; }
  int32_t GetRequestCount();
  bool IsDestroyed() const { return destroyed_.load(std::memory_order_acquire) != 0; }
  // When the session was destroyed (engine clock, seconds); 0 while it lives.
  int64_t GetDestroyedTime() const { return destroyed_.load(std::memory_order_acquire); }
  bool IsInitialized() const { return initialized_.load(); }
  // Runs the session initializer once (session_initializer.h); with `keep`
  // the thread's request keeps this session. Exceptions of the initializer
  // are dropped: the session counts as initialized.
  void RunInitializer(bool keep);
  bool IsDirty() const { return dirty_.load(); }
  void SetDirty() { dirty_.store(true); }

  refptr<IdentityNode> GetIdentity();
  // The login of the identity; "" without one.
  GStr GetLogin();
  // Stamps the session destroyed with `stamp` unless it already is; the stamp.
  int64_t MarkDestroyed(int64_t stamp);
  // True when the session's own timeout has passed since its last use.
  bool IsExpired(int64_t now) const;
  // Marks a use at `now` and counts the request; the new count.
  int32_t Touch(int64_t now);
  int32_t CountRequest();
  // Takes the identity catalogue's current entry of the session's login
  // (type "user"), when there is one.
  void RefreshIdentity();
  // Seconds until the session expires: its own timeout, else the age limit.
  int64_t GetTimeLeft(int64_t now);
  // The number the URL is saved under; `wanted` (0 for none) is used when
  // another URL holds it.
  uint32_t SaveURL(const GStr& url, uint32_t wanted);
  // The URL saved under `number`; "" when none.
  GStr FetchURL(uint32_t number);
  // Appends the request's error list to the session variable "requests" as
  // "r<number>", keeping the last kKeptRequestErrors.
  void AddRequestErrors(ZenItem& errors, uint32_t request_number);
  // The session scope itself when its flags are these, else an alias of it
  // under these flags that keeps the scope alive.
  refptr<GScope> GetScope(bool strict, bool read_only);
  GTSScope& Scope() { return *scope_; }

  // The session's serial form, as the session store keeps it (the id is
  // the row's, not part of it):
  //   identity ':' host NUL created ',' last-used ',' timeout ',' requests '#'
  //   key NUL count '{' ( url NUL number '#' )* '}' scope
  // with the numbers in decimal as a stream writes them, the saved URLs in
  // their map's order and the scope in its own serial form. Clears the dirty
  // flag and the scope's changed flag.
  void Write(std::ostream& out);
  // The session `id` read back from its serial form; null when the form is
  // broken (a wrong separator, a negative URL count, a scope cut short).
  // Numbers and separators are read with the stream's formatted input, the
  // key cut to 15 characters; `highest` is raised to the highest saved-URL
  // number read. The identity comes from the application's identity
  // catalogue by its id (none when it has no such identity). The session is
  // not initialized and not dirty. The scope reader's errors (C005, S050)
  // pass on.
  static refptr<GSession> Read(GGlobal& global, const std::string& id, std::istream& in, uint32_t& highest);

 private:
  GGlobal& global_;
  GCriticalSection lock_;
  const std::string id_;
  const std::string key_;
  refptr<IdentityNode> identity_;
  const GStr host_;
  std::atomic<int64_t> created_;
  std::atomic<int64_t> last_used_;
  std::atomic<int64_t> destroyed_{0};
  const int32_t timeout_;
  refptr<GTSScope> scope_;
  int32_t request_count_ = 0;
  std::map<std::string, uint32_t> saved_urls_;
  std::atomic<bool> initialized_{false};
  std::atomic<bool> dirty_{false};
};

// "session_agelimit" in minutes; missing, not a number, zero or negative
// gives GSession::kDefaultAgeLimitMinutes.
int32_t SessionAgeLimitMinutes(GGlobal& global);
