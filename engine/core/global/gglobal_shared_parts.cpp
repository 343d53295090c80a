// The shared parts the application object makes on first use, each under
// the global mutex with a second look once it is held.
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>

#include "engine/core/cache/object_cache_layer.h"
#include "engine/core/global/action_factory.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/global/session_manager_factory.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/values/regexp/regexp_tables.h"

namespace {

// While the session manager reloads, the calling thread's request keeps
// going even when its client leaves, so that no session is half read.
class IgnoringClientDisconnect {
 public:
  explicit IgnoringClientDisconnect(refptr<ThreadRequest> request) : request_(std::move(request)) {
    if (!request_) return;
    was_ignoring_ = request_->IsIgnoringClientDisconnect();
    request_->SetIgnoreClientDisconnect(true);
  }
  ~IgnoringClientDisconnect() {
    if (request_) request_->SetIgnoreClientDisconnect(was_ignoring_);
  }
  IgnoringClientDisconnect(const IgnoringClientDisconnect&) = delete;
  IgnoringClientDisconnect& operator=(const IgnoringClientDisconnect&) = delete;

 private:
  refptr<ThreadRequest> request_;
  bool was_ignoring_ = false;
};

}  // namespace

GCache* GGlobal::GetCache() {
  return MakeShared(cache_, __LINE__, [] { return ObjectCache().MakeCache().release(); });
}

DBLayerEnv* GGlobal::GetDBEnv() {
  return MakeShared(db_env_, __LINE__, [] { return Database().MakeEnv().release(); });
}

GAction* GGlobal::GetAction() {
  return MakeShared(action_, __LINE__, [this] { return CreateAction(); });
}

namespace {
std::atomic<ActionFactory> installed_action_factory{nullptr};
}  // namespace

void InstallActionFactory(ActionFactory factory) { installed_action_factory.store(factory); }

ActionFactory InstalledActionFactory() { return installed_action_factory.load(); }

GAction* GGlobal::CreateAction() {
  const ActionFactory factory = InstalledActionFactory();
  return factory ? factory(*this) : nullptr;
}

GSessionManager* GGlobal::GetSessionManager() {
  return MakeShared(session_manager_, __LINE__, [this]() -> GSessionManager* {
    std::unique_ptr<GSessionManager> manager(CreateSessionManager());
    if (!manager) return nullptr;
    IgnoringClientDisconnect keep_going(GetThread(true)->GetReq());
    try {
      manager->Reload();
    } catch (GFatalExc* raised) {
      // Reported when raised; the engine goes on with the sessions read so far.
      raised->Uncount();
      delete raised;
    }
    return manager.release();
  });
}

namespace {
std::atomic<SessionManagerFactory> installed_session_manager_factory{nullptr};
}  // namespace

void InstallSessionManagerFactory(SessionManagerFactory factory) { installed_session_manager_factory.store(factory); }

SessionManagerFactory InstalledSessionManagerFactory() { return installed_session_manager_factory.load(); }

GSessionManager* GGlobal::CreateSessionManager() {
  const SessionManagerFactory factory = InstalledSessionManagerFactory();
  return factory ? factory(*this) : nullptr;
}

// As many counts as "userlimit" says; a limit of 0 (which would let no
// request in, ever) counts as 1.
GSemaphore* GGlobal::GetRequestSemaphore() {
  return MakeShared(request_semaphore_, __LINE__, [this] {
    const uint32_t configured = GetSettings().user_limit;
    if (configured == 0) GLog::AppendError("The setting \"userlimit\" is 0; the engine runs one request at a time.");
    const int limit = configured == 0 ? 1 : configured > INT_MAX ? INT_MAX : static_cast<int>(configured);
    return new GSemaphore(limit, limit);
  });
}

const uint8_t* GGlobal::GetRegexpTables() {
  return MakeShared(regexp_tables_, __LINE__, [] { return Cp1252RegexpTables(); });
}

refptr<GCTranslation> GGlobal::GetTranslation() {
  refptr<GCTranslation> translation = ReadMember(translation_);
  if (translation && translation->IsDirty()) translation->Validate();
  return translation;
}

int32_t GGlobal::NextURLNumber() {
  GMutex::GLock lock(GetMutex(), global_wait_ms_);
  if (!lock) ThrowMutexTimeout("global", __LINE__);
  return next_url_number_++;
}

void GGlobal::SetNextURLNumber(int32_t number) {
  GMutex::GLock lock(GetMutex(), global_wait_ms_);
  if (!lock) ThrowMutexTimeout("global", __LINE__);
  next_url_number_ = number;
}
