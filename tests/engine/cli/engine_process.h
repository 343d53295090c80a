// strovane-cli running as a process of its own: its input held open by the
// test, its output read line by line as it comes, and the engine's error log
// of its instance waited for as it grows.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/unique_fd.h"
#include "tests/fakes/temp_dir.h"

class EngineProcess {
 public:
  static constexpr int kTimeoutMs = 30000;

  EngineProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return;
    input_.reset(input[1]);
    output_.reset(output[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
  }
  ~EngineProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    Wait();
  }
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // The next line of its output (without "\n"); what came so far when the
  // output ends or nothing comes in time.
  std::string ReadLine() {
    for (;;) {
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      pollfd ready{output_.get(), POLLIN, 0};
      char buffer[4096];
      const ssize_t got = poll(&ready, 1, kTimeoutMs) == 1 ? read(output_.get(), buffer, sizeof buffer) : 0;
      if (got <= 0) return std::exchange(pending_, std::string());
      pending_.append(buffer, static_cast<size_t>(got));
    }
  }
  // Writes `text` to its input.
  void Send(const std::string& text) {
    for (size_t sent = 0; sent < text.size();) {
      const ssize_t wrote = write(input_.get(), text.data() + sent, text.size() - sent);
      if (wrote <= 0) return;
      sent += static_cast<size_t>(wrote);
    }
  }
  void CloseInput() { input_.reset(); }
  void Kill() { kill(pid_, SIGKILL); }
  void Stop() { kill(pid_, SIGTERM); }
  // Its exit status once it has ended; -1 when a signal ended it.
  int Wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  platform::UniqueFd input_;
  platform::UniqueFd output_;
  std::string pending_;
};

// The error logs ("error_*") in `directory`, read whole, one after another.
inline std::string ReadErrorLogs(const std::string& directory) {
  std::string text;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    if (entry.path().filename().string().rfind("error_", 0) == 0) text += ReadFile(entry.path());
  }
  return text;
}

// Waits until the error logs in `directory` hold `line`; what they hold.
inline std::string AwaitErrorLogLine(const std::string& directory, const std::string& line) {
  const platform::UniqueFd changes(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  inotify_add_watch(changes.get(), directory.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EngineProcess::kTimeoutMs);
  for (;;) {
    std::string text = ReadErrorLogs(directory);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (text.find(line) != std::string::npos || left.count() <= 0) return text;
    pollfd ready{changes.get(), POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) != 1) return ReadErrorLogs(directory);
    char events[4096];
    while (read(changes.get(), events, sizeof events) > 0) {
    }
  }
}
