// The service control manager: registers, stops, queries and removes the
// service by name. systemd stands behind it on Linux; tests use a fake.
//
// Names reach the manager validated (letters, digits, "-", "_", "."). A call
// that fails returns false and puts a readable reason in `error`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class ServiceState { kStopped, kStartPending, kRunning, kStopPending };

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // Whether services can be registered and removed here at all.
  virtual bool Open(std::string& error) = 0;
  // Registers the service for automatic start with the command line `command`
  // (program path first); fails when a service of that name exists.
  virtual bool CreateService(const std::string& name, const std::string& display_name,
                             const std::vector<std::string>& command, std::string& error) = 0;
  virtual bool ServiceExists(const std::string& name) = 0;
  // Sends the stop request; false (and nothing sent) when the service is not
  // running or the request is refused.
  virtual bool StopService(const std::string& name) = 0;
  // The service's state; null when it cannot be queried.
  virtual std::optional<ServiceState> QueryServiceState(const std::string& name) = 0;
  // Removes the registration.
  virtual bool DeleteService(const std::string& name, std::string& error) = 0;
};

struct SystemdManagerOptions {
  std::string unit_dir;   // where "<name>.service" is written
  std::string systemctl;  // path of systemctl; empty: write and delete unit files only
  bool systemd_running = false;  // whether systemd is the running init (daemon-reload, stop, state)
};

// systemd of this machine: units in /etc/systemd/system, or in `unit_dir`
// when one is given (tests; systemctl is then never called, since systemd
// does not read that directory).
std::unique_ptr<ServiceManager> MakeSystemdManager(const std::string& unit_dir);
std::unique_ptr<ServiceManager> MakeSystemdManager(SystemdManagerOptions options);

}  // namespace platform
