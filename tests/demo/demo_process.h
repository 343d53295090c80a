// scripts/run-demo.sh run headless for a test: in a directory of the test's
// own (KESTRO_DEMO_DIR) with an engine instance named for the test process
// (KESTRO_DEMO_INSTANCE: engines of one name hand over to each other), in a
// process group of its own, its output in a file.
//
//   DemoProcess demo(dir.path());
//   ASSERT_TRUE(demo.Start()) << demo.Output();
//   ... drop files into demo.inbox(), curl demo.list_url() ...
//   EXPECT_EQ(demo.Interrupt(), 130);          // Ctrl+C, as a terminal sends it
//   EXPECT_EQ(demo.ProcessesLeft(), "");
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/temp_dir.h"

extern char** environ;

// Polls `done` every 200 ms until it holds or `limit` passes. The limits are
// generous, for loaded machines; a passing test waits no longer than it must.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

class DemoProcess {
 public:
  // The script's own limits for each server's start are 180 s.
  static constexpr std::chrono::seconds kStartLimit{400};
  static constexpr std::chrono::seconds kStopLimit{120};

  // `dir` holds the demo's directory ("demo") and the script's output.
  explicit DemoProcess(const std::string& dir)
      : demo_dir_(dir + "/demo"), output_path_(dir + "/run-demo.out") {}
  // Whatever still runs of the demo is ended.
  ~DemoProcess() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      if (!WaitUntil([this] { return Ended(); }, kStopLimit)) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    for (pid_t left : Pids()) kill(left, SIGKILL);
  }
  DemoProcess(const DemoProcess&) = delete;
  DemoProcess& operator=(const DemoProcess&) = delete;

  // Starts the script and waits until it has printed the inbox and the
  // list's address; false when it ended before or took too long.
  bool Start() {
    inbox_.clear();
    list_url_.clear();
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back("KESTRO_DEMO_DIR=" + demo_dir_);
    environment.push_back("KESTRO_DEMO_INSTANCE=demo" + std::to_string(getpid()));
    std::vector<char*> env;
    for (std::string& entry : environment) env.push_back(entry.data());
    env.push_back(nullptr);
    const char* argv[] = {KESTRO_RUN_DEMO, KESTRO_BUILD_DIR, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A group of its own, as a shell gives a command it runs, with the
    // signals a terminal sends at their defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int spawned = posix_spawn(&pid_, KESTRO_RUN_DEMO, &actions, &attributes, const_cast<char**>(argv), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return false;
    }
    const bool printed = WaitUntil(
        [this] {
          inbox_ = PrintedAfter("Inbox: ");
          list_url_ = PrintedAfter("List:  ");
          return (!inbox_.empty() && !list_url_.empty()) || Ended();
        },
        kStartLimit);
    return printed && pid_ > 0;
  }

  // Ctrl+C: SIGINT to the script's process group. Waits for the script to
  // end and gives its exit status (-1 when a signal ended it or it did not
  // end in time, and was then killed).
  int Interrupt() {
    if (pid_ <= 0) return -1;
    kill(-pid_, SIGINT);
    if (!WaitUntil([this] { return Ended(); }, kStopLimit)) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  // The processes (pid and command line, one a line) whose command line or
  // environment names the demo's directory: "" when none runs.
  std::string ProcessesLeft() const {
    std::string left;
    for (pid_t pid : Pids()) left += std::to_string(pid) + " " + ProcFile(pid, "cmdline") + "\n";
    return left;
  }

  std::string Output() const { return ReadFile(output_path_); }
  const std::string& demo_dir() const { return demo_dir_; }
  const std::string& inbox() const { return inbox_; }
  const std::string& list_url() const { return list_url_; }

 private:
  static std::string ProcFile(pid_t pid, const char* name) {
    std::string text = ReadFile("/proc/" + std::to_string(pid) + "/" + name);
    for (char& c : text) {
      if (c == '\0') c = ' ';
    }
    return text;
  }

  std::vector<pid_t> Pids() const {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    while (const dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
      const pid_t pid = atoi(entry->d_name);
      if (pid <= 0 || pid == getpid()) continue;
      if (ProcFile(pid, "cmdline").find(demo_dir_) != std::string::npos ||
          ProcFile(pid, "environ").find(demo_dir_) != std::string::npos) {
        found.push_back(pid);
      }
    }
    if (proc != nullptr) closedir(proc);
    return found;
  }

  // The text after `label` on its line of the output, once the line is
  // complete; "" before.
  std::string PrintedAfter(const std::string& label) const {
    const std::string output = Output();
    const size_t at = output.find("\n" + label);
    if (at == std::string::npos) return "";
    const size_t start = at + 1 + label.size();
    const size_t end = output.find('\n', start);
    return end == std::string::npos ? "" : output.substr(start, end - start);
  }

  // Whether the script has ended (reaped then).
  bool Ended() {
    if (pid_ <= 0) return true;
    if (waitpid(pid_, &status_, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }

  const std::string demo_dir_;
  const std::string output_path_;
  pid_t pid_ = -1;
  int status_ = 0;
  std::string inbox_;
  std::string list_url_;
};
