/*
 * Runs a real Apache httpd on a loopback port for tests. Start first goes through Check, which
 * writes the configuration and has httpd test it, then spawns the server and waits for its
 * PidFile. Configuration, logs and PidFile share one directory, and both runs of httpd get the
 * additions from ServerEnvironment. A pid_ of 0 or below means that there is no child to end,
 * which makes a repeated Stop harmless, and problem_ keeps the reason for a failed start.
 */
#include "tests/fakes/apache_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <utility>

#include "tests/fakes/program_run.h"
#include "tests/fakes/scripted_tcp_server.h"
#include "tests/fakes/temp_dir.h"

extern char** environ;

namespace {

constexpr int kStartLimitMs = 30000;
// As root, the server's children run as this user.
constexpr const char* kServerUser = "www-data";

bool RunsAsRoot() { return geteuid() == 0; }

bool NonEmptyFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

// Gives `dir` and everything in it to the user the children run as: they
// read and write there. False when some of it was not given.
bool GiveTree(const std::string& dir, uid_t user, gid_t group) {
  bool given = chown(dir.c_str(), user, group) == 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // lchown changes a link itself and not its target. The call stands before "&& given", so the
    // walk goes on after a failure.
    given = lchown(entry.path().c_str(), user, group) == 0 && given;
  }
  return given;
}

}  // namespace

// The port is chosen here, so Url can be used before the server runs. config_path_ is built from
// the member dir_, as the parameter has been moved from.
ApacheServer::ApacheServer(std::string dir, Options options)
    : dir_(std::move(dir)), options_(std::move(options)), port_(FreeLocalPort()), config_path_(dir_ + "/httpd.conf") {}

ApacheServer::~ApacheServer() { Stop(); }

std::string ApacheServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string ApacheServer::ErrorLog() const { return ReadFile(dir_ + "/error.log"); }

void ApacheServer::WriteConfig() {
  const int threads = options_.threads;
  std::ofstream config(config_path_);
  config << "ServerRoot \"" << dir_ << "\"\n"
         << "Listen 127.0.0.1:" << port_ << "\n"
         << "ServerName 127.0.0.1\n"
         << "PidFile \"" << dir_ << "/httpd.pid\"\n"
         << "DefaultRuntimeDir \"" << dir_ << "\"\n"
         << "ErrorLog \"" << dir_ << "/error.log\"\n"
         << "LogLevel warn\n"
         << "LoadModule mpm_event_module " KESTRO_HTTPD_MODULE_DIR "/mod_mpm_event.so\n"
         << "LoadModule authz_core_module " KESTRO_HTTPD_MODULE_DIR "/mod_authz_core.so\n"
         << "LoadModule strovane_module \"" << options_.module << "\"\n";
  // Switching to another user takes root; otherwise the server runs as the caller. The
  // configuration file is already open and so exists, which lets GiveTree hand it over too.
  if (RunsAsRoot()) {
    config << "User " << kServerUser << "\nGroup " << kServerUser << "\n";
    const passwd* user = getpwnam(kServerUser);
    if (user != nullptr && !GiveTree(dir_, user->pw_uid, user->pw_gid)) {
      problem_ = "cannot give the directory to " + std::string(kServerUser);
    }
  }
  // One child process with options_.threads threads takes the requests, so they share the module's
  // process-wide state.
  config << "ServerLimit 1\nStartServers 1\n"
         << "ThreadsPerChild " << threads << "\nThreadLimit " << threads << "\nMaxRequestWorkers " << threads << "\n"
         << "MinSpareThreads 1\nMaxSpareThreads " << threads << "\n"
         << "Timeout " << options_.timeout_seconds << "\n";
  if (!options_.instance.empty()) config << "StrovaneInstance " << options_.instance << "\n";
  config << "<Location /app>\n  SetHandler strovane\n  Require all granted\n</Location>\n"
         << options_.more_config << "\n";
}

std::vector<std::string> ApacheServer::ServerEnvironment() const {
  std::vector<std::string> environment = options_.environment;
  if (*KESTRO_SANITIZER_RUNTIME != '\0') {
    // httpd itself is not instrumented, and leaks by design at its exit.
    environment.push_back("LD_PRELOAD=" KESTRO_SANITIZER_RUNTIME);
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  }
  return environment;
}

bool ApacheServer::Check() {
  WriteConfig();
  std::vector<std::string> command = {"env"};
  for (const std::string& entry : ServerEnvironment()) command.push_back(entry);
  command.insert(command.end(), {KESTRO_APACHE2, "-t", "-f", config_path_});
  const ProgramRun check = RunProgram(command, true);
  if (check.status == 0) return true;
  problem_ = "apache2 -t refused the configuration: " + check.out;
  return false;
}

bool ApacheServer::Start() {
  if (!Check()) return false;
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  for (const std::string& entry : ServerEnvironment()) environment.push_back(entry);
  // Pointers are taken after the last string is added: growth of environment could move the
  // strings and leave earlier pointers dangling. The null marks the end of the array for
  // posix_spawn.
  std::vector<char*> env;
  for (std::string& entry : environment) env.push_back(entry.data());
  env.push_back(nullptr);
  const std::string stderr_path = dir_ + "/stderr.log";
  // -DFOREGROUND keeps httpd from detaching, so pid_ stays the process to signal and wait for.
  const char* argv[] = {KESTRO_APACHE2, "-f", config_path_.c_str(), "-DFOREGROUND", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int spawned = posix_spawn(&pid_, KESTRO_APACHE2, &actions, nullptr, const_cast<char**>(argv), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    problem_ = "cannot start " KESTRO_APACHE2;
    return false;
  }
  // After a timeout the server may still be running; pid_ is kept then, so Stop can end it.
  if (WaitUntilListening()) return true;
  problem_ += "\n" + ErrorLog() + ReadFile(stderr_path);
  return false;
}

// The server writes its PidFile once its listening socket is open; it may
// also end at start instead.
bool ApacheServer::WaitUntilListening() {
  const std::string pid_file = dir_ + "/httpd.pid";
  // The watch is set before the first look at the file, so a PidFile written between that look and
  // poll still wakes the loop.
  const int changes = inotify_init1(IN_CLOEXEC);
  inotify_add_watch(changes, dir_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
  // A pidfd becomes readable when the process ends. If the call fails it is -1, an entry that poll
  // ignores, and the deadline still ends the wait.
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
  bool listening = false;
  while (!(listening = NonEmptyFile(pid_file))) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waits[2] = {{changes, POLLIN, 0}, {ended, POLLIN, 0}};
    if (left.count() <= 0 || poll(waits, 2, static_cast<int>(left.count())) <= 0) {
      problem_ = "apache2 did not write its PidFile in time";
      break;
    }
    if (waits[1].revents != 0) {
      problem_ = "apache2 ended at start";
      int status = 0;
      // Collects the ended child; pid_ is then cleared so that Stop does not signal a number that
      // may belong to another process by then.
      waitpid(pid_, &status, 0);
      pid_ = -1;
      break;
    }
    char events[4096];
    // Takes the events off the queue, or poll would return at once again. Their content does not
    // matter, as the loop looks at the file itself.
    if (read(changes, events, sizeof events) < 0) break;
  }
  close(changes);
  if (ended >= 0) close(ended);
  return listening;
}

bool ApacheServer::Stop() {
  if (pid_ <= 0) return true;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // True when the server exited by itself, whatever its exit code, and false when a signal killed
  // it.
  return WIFEXITED(status);
}
