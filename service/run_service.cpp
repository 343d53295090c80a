/*
 * Runs the service from its settings to its exit line, blocking on the stop event in between.
 */
#include "service/run_service.h"

#include "platform/deadline.h"
#include "service/service_control.h"
#include "service/service_log.h"
#include "service/service_settings.h"

void run_service(const GStr& name) {
  try {
    read_settings(name);
    report_service_status(ServiceStatus::kRunning, 0);
    StopEvent()->Wait(platform::Deadline(platform::kInfinite));
  } catch (const GStr& message) {
    log_message(kLogAlways, "Got exception: %s\n", message.c_str());
  }
  // Reached after a normal stop and after a caught GStr alike; the log is closed last so that this
  // line still gets into it.
  log_message(kLogError, "### %s exits ###", name.c_str());
  close_logfile();
}
