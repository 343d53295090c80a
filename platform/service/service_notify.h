// Status reports to systemd (sd_notify), the stand-in for the status records a
// Windows service hands to its control manager.
//
// Only a process started by systemd as a Type=notify unit has somewhere to
// report to (the environment variable NOTIFY_SOCKET); elsewhere, as in the
// interactive mode, reports are skipped.
#pragma once

#include <string>

namespace platform {

// Whether a service manager waits for status reports.
bool ServiceManagerListens();

// Sends the newline-separated assignments of `state` ("READY=1",
// "STOPPING=1", "EXTEND_TIMEOUT_USEC=...", "STATUS=..."). True when sent or
// when nobody listens; false with the reason in `error`.
bool NotifyServiceManager(const std::string& state, std::string& error);

}  // namespace platform
