#include "service/app/service_entry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/registry/product_policy.h"
#include "engine/foundation/system/engine_version.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/files/executable_path.h"
#include "platform/service/service_manager.h"
#include "platform/service/stop_signal_watcher.h"
#include "platform/service/stop_signals.h"
#include "service/app/run_service.h"
#include "service/app/service_boundary.h"
#include "service/app/service_control.h"
#include "service/app/service_registration.h"
#include "service/config/service_identity.h"
#include "service/log/service_log.h"

namespace {

constexpr int kExitFailure = 2;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

GStr CheckedName(const char* given) {
  GStr name = ServiceNameOrDefault(given);
  if (!IsValidServiceName(name)) {
    throw GStr::Format("Illegal service name '%s': use up to 64 letters, digits, \"-\", \"_\" and \".\".",
                       name.c_str());
  }
  return name;
}

// systemd's own unit directory, or the one KESTRO_UNIT_DIR names (tests).
std::unique_ptr<platform::ServiceManager> ServiceManager() {
  const char* unit_dir = getenv("KESTRO_UNIT_DIR");
  return platform::MakeSystemdManager(unit_dir != nullptr ? unit_dir : "");
}

// Hands every stop signal to `handler` for as long as the watcher lives.
std::unique_ptr<platform::StopSignalWatcher> WatchStopSignals(platform::StopSignals& signals, void (*handler)(int)) {
  std::unique_ptr<platform::StopSignalWatcher> watcher = platform::StopSignalWatcher::Start(signals, handler);
  if (!watcher) throw GStr::Format("Could not watch for stop requests: %s", GetLastErrorText().c_str());
  return watcher;
}

int RunCommand(platform::StopSignals& signals, const GStr& command, const char* given_name) {
  if (command.CompareNoCase("install") == 0) {
    GStr executable(platform::CurrentExecutablePath());
    if (executable.IsEmpty()) throw GStr("Could not register service: the program's own path is unknown.");
    install_service(CheckedName(given_name), executable, *ServiceManager(), stdout);
    return 0;
  }
  if (command.CompareNoCase("uninstall") == 0) {
    return uninstall_service(CheckedName(given_name), *ServiceManager(), stdout, SleepMs) ? 0 : 1;
  }
  if (command.CompareNoCase("interactive") == 0) {
    GStr name = CheckedName(given_name);
    CreateStopEvent();
    auto watcher = WatchStopSignals(signals, console_ctrl_handler);
    // Interactive: the log echoes every line to the console.
    TheServiceLog().SetConsole(stdout);
    // A service that could not start, or failed while running, must not
    // read as success to a script or to systemd.
    return run_service(name) ? 0 : 1;
  }
  if (command.CompareNoCase("running_as_service") == 0) {
    GStr name = CheckedName(given_name);
    CreateStopEvent();
    auto watcher = WatchStopSignals(signals, service_ctrl_handler);
    return service_main(name) ? 0 : 1;
  }
  // A mistyped command must not look like success to a script or a unit.
  fprintf(stderr, "Illegal command '%s' specified.\n", command.c_str());
  return 1;
}

}  // namespace

GStr UsageText() {
  return GStr::Format(
      "Kestro ver %s, %s\n"
      "Contains strovane runtime engine version %s\n\n"
      "Usage: kestro [command]\n\n"
      "Commands:   install [name]      install kestro as a service\n"
      "            uninstall [name]    remove service\n"
      "            interactive [name]  run kestro interactively\n\n"
      "Name defaults to Kestro\n",
      kKestroVersion, kKestroBuildDate, kEngineVersion);
}

bool service_main(const GStr& name) {
  AttachToServiceManager();
  report_service_status(ServiceStatus::kStartPending, kStartWaitHintMs);
  bool stopped_cleanly = run_service(name);
  report_service_status(ServiceStatus::kStopped, 0);
  return stopped_cleanly;
}

int kestro_main(int argc, char** argv) {
  InstallCheckRaisers();
  InstallProductPolicy();
  // Before any thread exists, so that no thread but the watcher ever takes them.
  platform::StopSignals signals;
  ResetServiceControl();
  if (argc < 2) {
    fputs(UsageText().c_str(), stderr);
    return 1;
  }
  try {
    return RunCommand(signals, GStr(argv[1]), argc > 2 ? argv[2] : nullptr);
  } catch (...) {
    fprintf(stderr, "%s\n", CaughtFailureText().c_str());
    return kExitFailure;
  }
}
