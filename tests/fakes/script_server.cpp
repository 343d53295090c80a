/*
 * Launches a Python script as a child process and learns its port from the first line it prints.
 * The constructor blocks until that line arrives, the script closes its output or the limit
 * passes; a port_ above 0 then means success. A child that started without giving a port is still
 * stopped by the destructor.
 */
#include "tests/fakes/script_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace {

constexpr int kStartLimitMs = 20000;

// The first line the server writes ("port <n>"), or "" when it ends or says
// nothing within the limit.
std::string FirstLine(int fd) {
  std::string line;
  pollfd wait = {fd, POLLIN, 0};
  // Each poll gets the full limit anew, so a line arriving in pieces may take longer in total.
  while (line.find('\n') == std::string::npos && poll(&wait, 1, kStartLimitMs) == 1) {
    char buffer[64];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, static_cast<size_t>(got));
  }
  return line;
}

}  // namespace

ScriptServer::ScriptServer(const std::string& script, const std::vector<std::string>& arguments,
                           std::string log_path)
    : log_path_(std::move(log_path)) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    problem_ = "cannot make a pipe";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<const char*> argv = {"/usr/bin/python3", script.c_str()};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy closed, a script that exits early ends the read at once instead of running into
  // the limit.
  close(out[1]);
  if (spawned != 0) {
    pid_ = -1;
    problem_ = "cannot start /usr/bin/python3 " + script;
  } else {
    const std::string line = FirstLine(out[0]);
    // stoi stops at the line end: "port 4711\n" gives 4711.
    if (line.rfind("port ", 0) == 0) port_ = std::stoi(line.substr(5));
    if (port_ <= 0) problem_ = script + " did not start: " + line + Log();
  }
  close(out[0]);
}

ScriptServer::~ScriptServer() {
  // kill with -1 would signal every process this user may reach, so a failed spawn must return
  // here.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string ScriptServer::Log() const {
  std::ifstream in(log_path_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
