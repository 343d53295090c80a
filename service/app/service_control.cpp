/*
 * Holds the process-wide stop event and the flag that lets status reports through to the service
 * manager. Attaching sets the flag; until then a report returns without sending anything. Both
 * stop handlers end by setting the event, which does nothing before CreateStopEvent has run.
 */
#include "service/app/service_control.h"

#include <atomic>
#include <memory>

#include "engine/foundation/system/system_texts.h"
#include "platform/service/service_notify.h"
#include "service/app/service_boundary.h"
#include "service/log/service_log.h"

namespace {

std::atomic<bool> g_status_handle{false};
std::unique_ptr<platform::Event> g_stop_event;

GStr NotifyText(ServiceStatus status, int wait_hint_ms) {
  // The hint is in milliseconds and the message in microseconds, so 5000 becomes 5000000. Widening
  // before the multiplication keeps a large hint from overflowing int.
  GStr extend = GStr::Format("\nEXTEND_TIMEOUT_USEC=%lld", static_cast<long long>(wait_hint_ms) * 1000);
  switch (status) {
    case ServiceStatus::kStartPending:
      return GStr("STATUS=Starting") + extend;
    case ServiceStatus::kRunning:
      return "READY=1\nSTATUS=Running";
    case ServiceStatus::kStopPending:
      return GStr("STOPPING=1\nSTATUS=Stopping") + extend;
    case ServiceStatus::kStopped:
      return "STATUS=Stopped";
  }
  return "";
}

void SetStopEvent() {
  if (g_stop_event) g_stop_event->Set();
}

}  // namespace

void ResetServiceControl() { g_status_handle = false; }

void AttachToServiceManager() {
  if (!platform::ServiceManagerListens()) {
    throw GStr("Could not start service control dispatcher: "
               "The service process could not connect to the service controller.");
  }
  g_status_handle = true;
}

void report_service_status(ServiceStatus status, int wait_hint_ms) {
  if (!g_status_handle) return;
  std::string error;
  if (!platform::NotifyServiceManager(NotifyText(status, wait_hint_ms).str(), error)) {
    throw GStr::Format("Could not set service status: %s", error.c_str());
  }
}

void CreateStopEvent() {
  // A second call keeps the existing event, along with a stop already set in it. The commands
  // create it before run_service, which calls this again during start-up.
  if (g_stop_event) return;
  // Manual reset keeps the event set after a wait has seen it, so later waits see the stop too.
  g_stop_event = platform::Event::Create(platform::Event::ResetMode::kManual, false);
  if (!g_stop_event) throw GStr::Format("CreateEvent failed: %s", GetLastErrorText().c_str());
}

platform::Event* StopEvent() { return g_stop_event.get(); }

void service_ctrl_handler(int /*signal*/) {
  try {
    report_service_status(ServiceStatus::kStopPending, kStopWaitHintMs);
  } catch (...) {
    // Nobody above this thread could catch it; the stop must go ahead regardless.
    log_message(kLogAlways, "Got exception: %s\n", CaughtFailureText().c_str());
  }
  SetStopEvent();
}

void console_ctrl_handler(int /*signal*/) { SetStopEvent(); }
