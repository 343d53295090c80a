/*
 * Keeps two separate records of trouble: the halt state, which makes IsHealthy false, and the
 * unhealthy report, which does not. UnrecoverableError fills both, SetUnhealthy only the first and
 * MarkUnhealthy only the second. In each, the first report wins. halted_ is set together with
 * halt_text_ under health_lock_, but is also read without it.
 */
#include <mutex>

#include "engine/core/global/gglobal.h"
#include "engine/foundation/time/gtime.h"
#include "platform/threads/thread_id.h"

bool GGlobal::IsHealthy() const { return initialised_.load() && !halted_.load(); }

bool GGlobal::IsHalted() { return halted_.load(); }

void GGlobal::SetUnhealthy(const GStr& text) {
  std::lock_guard<GCriticalSection> guard(health_lock_);
  if (halted_.load()) return;
  halt_text_ = text;
  halted_.store(true);
}

void GGlobal::UnrecoverableError(const GStr& message) {
  // Spares building the text when already halted; the check under the lock is the one that
  // decides.
  if (halted_.load()) return;
  GThread* thread = GetThread(false);
  refptr<ThreadRequest> request = thread ? thread->GetReq() : nullptr;
  GStr text = GStr::Format("Unrecoverable error at %s {thread %lX}", GTime().Format("%d.%m.%Y %H:%M:%S").c_str(),
                           platform::CurrentThreadId());
  const GStr path = request ? request->GetUrlPath() : GStr();
  if (!path.IsEmpty()) text += " while processing " + path;
  text += "\n" + message;
  {
    std::lock_guard<GCriticalSection> guard(health_lock_);
    if (halted_.load()) return;  // another thread's report came first
    // Appended, so the text of a failed start recorded earlier stays in front.
    halt_text_ += text;
    halted_.store(true);
  }
  SetUnhealthyReport(message);
  if (request) request->ReportUnhealthy(text);
}

void GGlobal::MarkUnhealthy(const char* text) {
  SetUnhealthyReport(text ? text : "Application has been marked as unhealthy!");
  FlushAllTraces(kMarkUnhealthyWaitMs);
}

void GGlobal::SetUnhealthyReport(const GStr& text) {
  GStr* none = nullptr;
  auto* report = new GStr(text);
  // Only the first report is published and a later one deletes its own copy, so GetUnhealthyReport
  // reads the pointer without a lock.
  if (!unhealthy_report_.compare_exchange_strong(none, report)) delete report;
}

GStr GGlobal::GetHaltText() {
  std::lock_guard<GCriticalSection> guard(health_lock_);
  return halt_text_;
}

GStr GGlobal::GetStartFailure() {
  std::lock_guard<GCriticalSection> guard(health_lock_);
  return start_failure_;
}

GStr GGlobal::GetUnhealthyReport() const {
  const GStr* report = unhealthy_report_.load();
  return report ? *report : GStr();
}
