/*
 * Passes status reports to systemd through sd_notify and turns its error codes into text.
 */
#include "platform/service/service_notify.h"

#include <stdlib.h>
#include <string.h>
#include <systemd/sd-daemon.h>

namespace platform {

bool ServiceManagerListens() {
  const char* socket = getenv("NOTIFY_SOCKET");
  return socket && *socket;
}

bool NotifyServiceManager(const std::string& state, std::string& error) {
  // The 0 keeps NOTIFY_SOCKET set, so later reports still get through.
  int result = sd_notify(0, state.c_str());
  if (result >= 0) return true;
  error = strerror(-result);
  return false;
}

}  // namespace platform
