// Whether the client is still there, and whether the request's work is
// still wanted.
#include <mutex>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/trace/gtracer.h"

// A lock not won within kConnectedLockWaitMs is answered with true, so a busy request counts as
// connected.
bool GHttpRequest::IsClientConnected(bool force) {
  // A long completion on another thread must not block a page that polls.
  if (!request_lock_.TryLockFor(kConnectedLockWaitMs)) return true;
  // Adopts the lock won above, so that each return path below gives it back.
  std::lock_guard<GCriticalSection> guard(request_lock_, std::adopt_lock);
  GTracer* tracer = thread_ ? thread_->GetTracer() : nullptr;
  auto trace = [tracer](const GStr& line) {
    if (tracer) tracer->WriteLine(line);
  };
  if (ignore_disconnect_.load() && !force) {
    trace(GStr("IsClientConnected? - yes (ignoring client disconnects)"));
    return true;
  }
  const bool conn = output_.IsConnected();
  const uint32_t errcode = output_.GetOutputError();
  // IIS is asked only while the output itself still looks healthy. connected starts at 0, so a
  // failed call counts as a disconnect.
  if (ecb_ && conn && errcode == 0) {
    BOOL connected = 0;
    if (ecb_->ServerSupportFunction &&
        ecb_->ServerSupportFunction(ecb_->ConnID, HSE_REQ_IS_CONNECTED, &connected, nullptr, nullptr) && connected) {
      trace(GStr("IsClientConnected? - yes"));
      return true;
    }
    trace(GStr("IsClientConnected? - no (IIS has detected client disconnect)"));
    return false;
  }
  trace(GStr::Format("IsClientConnected? - no (_conn=%s, _output_errcode=%u)", conn ? "true" : "false", errcode));
  return false;
}

// The abort flag is tested first: an aborted request is inactive even when it ignores disconnects.
// Unlike IsClientConnected, this goes by the output's recorded state and does not ask IIS here.
bool GHttpRequest::IsActive() {
  UpdateStats();
  if (aborted_.load()) return false;
  return ignore_disconnect_.load() || (output_.IsConnected() && output_.GetOutputError() == 0);
}
