// The service's control state: the status reported to the service manager,
// the stop event and the handlers of stop requests.
//
// Under systemd the "status handle" exists when the process was started as a
// notify unit (NOTIFY_SOCKET); reports are then sd_notify messages, skipped
// otherwise (interactive mode). A stop request arrives as a signal, which a
// watcher thread hands to `service_ctrl_handler` (service) or
// `console_ctrl_handler` (interactive); both set the stop event, which the
// main routine waits for. The handlers run on the watcher's thread and touch
// nothing but the status report and the stop event.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"
#include "platform/threads/event.h"

// The states of a service, numbered as the service manager's status record.
enum class ServiceStatus : int32_t {
  kStopped = 1,
  kStartPending = 2,
  kStopPending = 3,
  kRunning = 4,
};

// Wait hints, in milliseconds, of the pending states.
inline constexpr int kStartWaitHintMs = 10000;
inline constexpr int kStopWaitHintMs = 5000;

// Clears the control state: no status handle.
void ResetServiceControl();

// Attaches to the service manager (the control dispatcher and handler of a
// Windows service in one); throws "Could not start service control
// dispatcher: %s" when the process was not started by one.
void AttachToServiceManager();

// Reports `status` with the wait hint (pending states extend the manager's
// timeout by it); only with a status handle. Throws "Could not set service
// status: %s" when the report fails.
void report_service_status(ServiceStatus status, int wait_hint_ms);

// The stop event: manual reset, set once a stop is requested. `main` creates
// it before anything can ask for a stop, so a request that arrives while the
// service is still starting is kept, not lost. Creating throws
// "CreateEvent failed: %s"; StopEvent is null before.
void CreateStopEvent();
platform::Event* StopEvent();

// A stop request from the service manager (SIGTERM): reports STOP_PENDING,
// then sets the stop event.
void service_ctrl_handler(int signal);
// A stop request from the console (Ctrl+C, Ctrl+\, the terminal closing) in
// interactive mode: sets the stop event.
void console_ctrl_handler(int signal);
