/*
 * Both commands open the manager first and turn its error strings into thrown messages. Installing
 * registers a command line that starts the given executable with running_as_service and the name.
 * Uninstalling checks that the service exists, asks it to stop, polls until it leaves the
 * stop-pending state and then deletes the registration.
 */
#include "service/app/service_registration.h"

#include "service/config/service_identity.h"

namespace {

void OpenManager(platform::ServiceManager& manager) {
  std::string error;
  if (!manager.Open(error)) throw GStr::Format("Could not open service manager: %s", error.c_str());
}

void Print(FILE* out, const GStr& text) {
  fputs(text.c_str(), out);
  // A dot ends no line, so without the flush a buffered stream could hold the progress back.
  fflush(out);
}

// Sends the stop request and follows the service until it no longer stops.
void StopRunningService(const GStr& name, platform::ServiceManager& manager, FILE* console,
                        const std::function<void(int)>& sleep_ms) {
  using platform::ServiceState;
  if (!manager.StopService(name.str())) return;  // not running: nothing to say
  Print(console, "Stopping service");
  // This value stands if the first query already yields no state, and the closing message is then
  // the one for a failed stop.
  ServiceState last_known = ServiceState::kStopPending;
  for (;;) {
    // The sleep comes before each query: a service found stopped at the fourth query has printed
    // three dots over about two seconds.
    sleep_ms(kStopPollIntervalMs);
    std::optional<ServiceState> state = manager.QueryServiceState(name.str());
    if (!state) break;
    last_known = *state;
    if (last_known != ServiceState::kStopPending) break;
    Print(console, ".");
  }
  Print(console, last_known == ServiceState::kStopped ? "\nService stopped.\n" : "\nService failed to stop.\n");
}

}  // namespace

void install_service(const GStr& name, const GStr& executable, platform::ServiceManager& manager,
                     FILE* out) {
  OpenManager(manager);
  std::string error;
  if (!manager.CreateService(name.str(), ServiceDisplayName(name).str(),
                             {executable.str(), "running_as_service", name.str()}, error)) {
    throw GStr::Format("Could not register service: %s", error.c_str());
  }
  Print(out, GStr::Format("%s v %s installed as a service!\n"
                          "Kestro can now be started and stopped with "
                          "\"systemctl start %s\" and \"systemctl stop %s\".\n",
                          name.c_str(), kKestroVersion, name.c_str(), name.c_str()));
}

bool uninstall_service(const GStr& name, platform::ServiceManager& manager, FILE* console,
                       const std::function<void(int)>& sleep_ms) {
  OpenManager(manager);
  // Tested before the stop request, so an unknown name ends as false and exit code 1, not as a
  // thrown message and exit code 2.
  if (!manager.ServiceExists(name.str())) {
    Print(console, GStr::Format("Cannot find service '%s' to uninstall!\n", name.c_str()));
    return false;
  }
  StopRunningService(name, manager, console, sleep_ms);
  std::string error;
  if (!manager.DeleteService(name.str(), error)) {
    throw GStr::Format("Could not delete service: %s", error.c_str());
  }
  Print(console, GStr::Format("%s is no longer running as a service!\n", name.c_str()));
  return true;
}
