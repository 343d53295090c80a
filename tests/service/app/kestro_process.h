// The real "kestro interactive" program, started for one test on a temporary
// registry store, and what it wrote to its service log.
//
//   KestroProcess kestro(dir);                 // config.reg, state.reg and kestro.log in dir
//   kestro.Start(section_values);              // one section "drop" watching dir/in
//   kestro.WaitForLog("processed");
//
// The program is stopped with SIGINT (and waited for) at the end of the test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/temp_dir.h"

extern char** environ;

class KestroProcess {
 public:
  explicit KestroProcess(const TempDir& dir) : dir_(dir) { std::filesystem::create_directories(dir_ / "in"); }
  ~KestroProcess() { Stop(); }
  KestroProcess(const KestroProcess&) = delete;
  KestroProcess& operator=(const KestroProcess&) = delete;

  // Writes the service key "KestroTest" with log level 5 and
  // `service_lines` (.reg value lines), and one section "drop" that watches
  // dir/in, followed by `section_lines` (.reg value lines) and `more_keys`
  // (further sections, as .reg text, e.g. made by Section), then starts the
  // program and waits until it monitors a directory.
  void Start(const std::string& section_lines, const std::string& more_keys = "",
             const std::string& service_lines = "") {
    std::ofstream(dir_ / "config.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroTest]\n"
        << "\"Logfile\"=\"" << (dir_ / "kestro.log") << "\"\n"
        << "\"Loglevel\"=dword:00000005\n"
        << service_lines << "\n"
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroTest\\drop]\n"
        << "\"directory\"=\"" << (dir_ / "in") << "\"\n"
        << section_lines << "\n"
        << more_keys;
    Restart();
  }

  // One more section key of the service for Start: `name` with `value_lines`.
  static std::string Section(const std::string& name, const std::string& value_lines) {
    return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroTest\\" + name + "]\n" + value_lines + "\n";
  }

  // Starts the program again on the same configuration.
  void Restart() {
    Stop();
    monitoring_seen_ = Count("monitoring directory");
    std::string config = "KESTRO_REGISTRY_CONFIG=" + (dir_ / "config.reg");
    std::string state = "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg");
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    env.push_back(config.data());
    env.push_back(state.data());
    env.push_back(nullptr);
    const char* argv[] = {KESTRO_BINARY, "interactive", "KestroTest", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&pid_, KESTRO_BINARY, &actions, nullptr, const_cast<char**>(argv), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(WaitFor([&] { return Count("monitoring directory") > monitoring_seen_; })) << Log();
  }

  // SIGINT, then waits for the program to end; true when it ended by itself.
  bool Stop() {
    if (pid_ <= 0) return true;
    kill(pid_, SIGCONT);  // a test that failed while the program was paused
    kill(pid_, SIGINT);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status);
  }

  // Ends the program with SIGKILL, as a crash or a power cut would.
  void Kill() {
    ASSERT_GT(pid_, 0);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid() const { return pid_; }

  // SIGINT, then waits up to `limit` for the program to end by itself; true
  // when it did. A program still running then is killed.
  bool StopWithin(std::chrono::seconds limit) {
    if (pid_ <= 0) return true;
    kill(pid_, SIGINT);
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return ended && WIFEXITED(status);
  }

  // Stops the program and waits until it is stopped: what the test prepares
  // meanwhile reaches it complete and in one go once it is resumed.
  void Pause() const {
    ASSERT_EQ(kill(pid_, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid_, &status, WUNTRACED), pid_);
    ASSERT_TRUE(WIFSTOPPED(status));
  }
  void Resume() const { ASSERT_EQ(kill(pid_, SIGCONT), 0); }
  std::string Log() const { return ReadFile(dir_ / "kestro.log"); }

  // How often `text` stands in the log.
  size_t Count(const std::string& text) const {
    std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  bool WaitForLog(const std::string& text, size_t times = 1) const {
    return WaitFor([&] { return Count(text) >= times; });
  }

  // Polls `done` until it holds or a generous limit passes (loaded machines
  // are slow; a passing test returns as soon as the condition holds).
  static bool WaitFor(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  const TempDir& dir_;
  pid_t pid_ = -1;
  size_t monitoring_seen_ = 0;
};
