// Admission and hand-over of a request: the client's abuse rate, the
// request semaphore ("userlimit", lent out while the request waits for its
// client's body), the session and error list, the login's
// abuse rate, the disconnect setting and the built-in action handler.
#include <atomic>
#include <cstdlib>

#include "engine/core/background/request_log_buffer.h"
#include "engine/core/global/gaction.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/request/errors/error_pages.h"
#include "engine/core/request/errors/exception_ratelimit.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request/text/request_log_line.h"
#include "engine/core/stats/gprofile_timer.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

// Run lets a request in by stages: the client's abuse rate first, so an abusive client never takes
// a slot, then the semaphore, then session and error list, then the login's rate, which needs the
// identity found with the session, and last the action. Each refusal logs its reason, answers 503
// if the client is still there, and returns before the action. The admission wait is atomic, so it
// can be changed while requests read it.
std::atomic<uint32_t> admission_wait_ms{GHttpRequest::kAdmissionWaitMs};

}  // namespace

void GHttpRequest::SetAdmissionWaitMs(uint32_t ms) { admission_wait_ms.store(ms); }

void GHttpRequest::Refuse(GGlobal& global, const char* status, const char* page) {
  GProfileTimer timer(&global.GetProfile(), nullptr);
  // Nobody is left to read the page once the client has gone.
  if (!IsClientConnected(false)) return;
  HttpOK(status);
  WriteString(page);
}

// Key and name are joined to find the rate, so login "anna" is looked up as "login=anna". Only a
// rate above the limit counts: with a limit of 5, a rate of 5.0 passes and 5.1 is refused and
// logged.
bool GHttpRequest::IsAbusing(GGlobal& global, const char* who, const char* key, const GStr& name) {
  const double rate = ExceptionRateLimit::AbuseRate(global.GetRates(), key + name, abuse_period_);
  if (rate <= abuse_count_) return false;
  GLog::AppendError(GStr::Format("503 Server Abuse\n%s '%s' abuse rate %.1lf is above limit %d / %d seconds", who,
                                 name.c_str(), rate, abuse_count_, abuse_period_));
  return true;
}

void GHttpRequest::Run() {
  TraceScope trace("GHttpRequest::Run");
  GGlobal& global = *GGlobal::Current();
  if (IsAbusing(global, "Client", "hostname=", client_)) {
    Refuse(global, "503 Server Abuse", error_pages::kClientAbuse);
    return;
  }
  TraceLine("Getting semaphore");
  if (!slot_.Take(global, admission_wait_ms.load())) {
    GLog::AppendError("503 Server busy");
    Refuse(global, "503 Server busy", error_pages::kServerBusy);
    return;
  }
  // Gives the slot back on every way out below, a refusal or an exception from the action
  // included. Release does nothing more if the slot is not held.
  struct ReleasedAtTheEnd {
    RequestSlot& slot;
    ~ReleasedAtTheEnd() { slot.Release(); }
  } const released{slot_};
  TraceLine("InitSession");
  InitSession();
  TraceLine("InitErrorList");
  InitErrorList();
  GStr login;
  if (refptr<IdentityNode> identity = GetIdentity()) {
    login = identity->login;
    if (IsAbusing(global, "Login", "login=", login)) {
      Refuse(global, "503 Server Abuse", error_pages::kLoginAbuse);
      return;
    }
  }
  if (thread_) thread_->SetUserName(login.IsEmpty() ? GStr("???") : login);
  if (RequestLogBuffer* log = GetRequestLog(); log && log_line_position_ >= 0) {
    log->WriteRequestLog(login.IsEmpty() ? GStr("-") : login.Left(16), log_line_position_ + kLogUserField);
  }
  GStr ignore_disconnect;
  if (global.GetParameter("ignore_client_disconnect", ignore_disconnect) && atoi(ignore_disconnect.c_str()) >= 0) {
    ignore_disconnect_.store(true);
  }
  action_result_ = RequireAction(global).RunAction(*this, path_info_);
}
