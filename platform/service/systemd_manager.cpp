// ServiceManager over systemd: a unit file per service, systemctl for enabling,
// stopping and querying.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/files/file_bytes.h"
#include "platform/process/process_run.h"
#include "platform/service/service_manager.h"
#include "platform/service/systemd_unit.h"
#include "platform/base/unique_fd.h"

namespace platform {
namespace {

constexpr char kSystemUnitDir[] = "/etc/systemd/system";
// Limit for each single systemctl call, 30 seconds; creating a service can make several.
constexpr int kSystemctlTimeoutMs = 30000;

// Cuts trailing blanks only, so the output "inactive\n" can be compared as "inactive"; text that
// is all blanks becomes empty.
std::string Trimmed(const std::string& text) {
  size_t end = text.find_last_not_of(" \t\r\n");
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Looks in fixed places rather than in PATH; an empty result makes HasSystemctl() false.
std::string FindSystemctl() {
  for (const char* path : {"/usr/bin/systemctl", "/bin/systemctl"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

// Writes `text` as a new file `path`: written in full under a temporary name
// first, then linked into place, so the name never shows a half-written unit
// and an existing unit is never replaced.
bool WriteNewFile(const std::string& path, const std::string& text, std::string& error) {
  // The temporary file sits in the target's own directory because link() cannot cross file
  // systems.
  std::string temp = path + ".tmp-XXXXXX";
  UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) {
    error = strerror(errno);
    return false;
  }
  // mkostemp creates the file with mode 0600; fchmod opens it for reading by all, whatever the
  // umask. The chain stops at the first failure, so errno still belongs to that step.
  bool written = fchmod(fd.get(), 0644) == 0 &&
                 WriteAll(fd.get(), text) &&
                 fsync(fd.get()) == 0;
  // Saved now because closing and unlinking may change errno.
  int saved = errno;
  fd.reset();
  // link() fails with EEXIST when the name is taken, where rename() would replace the unit.
  if (written && link(temp.c_str(), path.c_str()) != 0) {
    saved = errno;
    written = false;
  }
  // Removes only the temporary name; after a successful link the contents live on under `path`.
  unlink(temp.c_str());
  if (!written) error = saved == EEXIST ? "The specified service already exists." : strerror(saved);
  return written;
}

// Works at three levels. Without systemctl it only writes and deletes unit files; with systemctl
// it also enables and disables them; stopping and querying further need systemd to be running.
class SystemdManager : public ServiceManager {
 public:
  explicit SystemdManager(SystemdManagerOptions options) : options_(std::move(options)) {}

  bool Open(std::string& error) override {
    struct stat st{};
    if (stat(options_.unit_dir.c_str(), &st) != 0) {
      error = options_.unit_dir + ": " + strerror(errno);
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      error = options_.unit_dir + ": " + strerror(ENOTDIR);
      return false;
    }
    if (access(options_.unit_dir.c_str(), W_OK) != 0) {
      error = options_.unit_dir + ": " + strerror(errno);
      return false;
    }
    return true;
  }

  bool CreateService(const std::string& name, const std::string& display_name,
                     const std::vector<std::string>& command, std::string& error) override {
    // The text is made before anything touches the disk, so a command that cannot be expressed
    // leaves no file behind.
    std::optional<std::string> text = SystemdUnitText(display_name, command);
    if (!text) {
      error = "The command line cannot be written into a unit file.";
      return false;
    }
    if (!WriteNewFile(UnitPath(name), *text, error)) return false;
    if (!HasSystemctl()) return true;
    // systemd has to know the new unit before it is enabled.
    Reload();
    ProcessResult enabled = Systemctl({"enable", UnitName(name)});
    if (!enabled.Succeeded()) {
      error = Trimmed(enabled.output);
      // Undoes the registration so that the name can be used again. The file is known to be ours,
      // since WriteNewFile fails on an existing one.
      unlink(UnitPath(name).c_str());
      Reload();
      return false;
    }
    return true;
  }

  bool ServiceExists(const std::string& name) override {
    return access(UnitPath(name).c_str(), F_OK) == 0;
  }

  bool StopService(const std::string& name) override {
    if (!CanControl()) return false;
    std::optional<ServiceState> state = QueryServiceState(name);
    // An unknown state counts as not running, so no request is sent.
    if (!state || *state == ServiceState::kStopped) return false;
    // --no-block returns once the stop is queued, so the caller does not wait for the service to
    // finish; progress is seen through QueryServiceState.
    if (!Systemctl({"stop", "--no-block", UnitName(name)}).Succeeded()) return false;
    stop_requested_.insert(name);
    return true;
  }

  std::optional<ServiceState> QueryServiceState(const std::string& name) override {
    if (!CanControl()) return ServiceState::kStopped;  // without systemd nothing runs as a unit
    ProcessResult shown = Systemctl({"show", "--property=ActiveState", "--value", UnitName(name)});
    if (!shown.Succeeded()) return std::nullopt;
    std::string state = Trimmed(shown.output);
    // Tested before stop_requested_, so a stop that has completed reads as stopped and not as
    // still pending.
    if (state == "inactive" || state == "failed") return ServiceState::kStopped;
    if (state == "deactivating") return ServiceState::kStopPending;
    // A stop queued with --no-block leaves the unit "active" until systemd takes the job.
    if (stop_requested_.count(name)) return ServiceState::kStopPending;
    if (state == "activating") return ServiceState::kStartPending;
    // What remains, such as "active" or "reloading", counts as running.
    return ServiceState::kRunning;
  }

  bool DeleteService(const std::string& name, std::string& error) override {
    if (HasSystemctl()) {
      // Disabled while the unit file still exists, as systemctl reads from it which links to
      // remove. On failure the file stays and the service remains registered.
      ProcessResult disabled = Systemctl({"disable", UnitName(name)});
      if (!disabled.Succeeded()) {
        error = Trimmed(disabled.output);
        return false;
      }
    }
    if (unlink(UnitPath(name).c_str()) != 0) {
      error = errno == ENOENT ? "The specified service does not exist as an installed service."
                              : strerror(errno);
      return false;
    }
    // Makes systemd forget the deleted unit.
    if (HasSystemctl()) Reload();
    return true;
  }

 private:
  static std::string UnitName(const std::string& name) { return name + ".service"; }
  // For "web" in the default directory this is "/etc/systemd/system/web.service".
  std::string UnitPath(const std::string& name) const { return options_.unit_dir + "/" + UnitName(name); }
  bool HasSystemctl() const { return !options_.systemctl.empty(); }
  // Kept apart from HasSystemctl() because enabling and disabling only change links on disk, while
  // stopping and querying need a running systemd.
  bool CanControl() const { return HasSystemctl() && options_.systemd_running; }

  ProcessResult Systemctl(std::vector<std::string> args) const {
    // RunProcess gets the program path as the first element, followed by its arguments.
    args.insert(args.begin(), options_.systemctl);
    return RunProcess(args, kSystemctlTimeoutMs);
  }
  // systemd reads changed unit files only when told to.
  void Reload() const {
    // Tests only for a running systemd; callers check HasSystemctl() first.
    if (options_.systemd_running) Systemctl({"daemon-reload"});
  }

  SystemdManagerOptions options_;
  // Names whose stop this object has queued, kept in memory only; QueryServiceState reads them to
  // report a pending stop.
  std::set<std::string> stop_requested_;
};

}  // namespace

std::unique_ptr<ServiceManager> MakeSystemdManager(const std::string& unit_dir) {
  SystemdManagerOptions options;
  if (!unit_dir.empty()) {
    options.unit_dir = unit_dir;
  } else {
    options.unit_dir = kSystemUnitDir;
    options.systemctl = FindSystemctl();
  }
  // This directory exists only where systemd is the running init. With a given `unit_dir` the
  // result has no effect, because `systemctl` stays empty.
  options.systemd_running = access("/run/systemd/system", F_OK) == 0;
  return MakeSystemdManager(std::move(options));
}

std::unique_ptr<ServiceManager> MakeSystemdManager(SystemdManagerOptions options) {
  return std::make_unique<SystemdManager>(std::move(options));
}

}  // namespace platform
