#include "tests/fakes/ftp_test_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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
  while (line.find('\n') == std::string::npos && poll(&wait, 1, kStartLimitMs) == 1) {
    char buffer[64];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, static_cast<size_t>(got));
  }
  return line;
}

}  // namespace

FtpTestServer::FtpTestServer(const std::string& dir, long long quota)
    : root_(dir + "/root"), log_(dir + "/ftp-server.log") {
  std::filesystem::create_directories(root_);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    problem_ = "cannot make a pipe";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string quota_text = std::to_string(quota);
  const char* argv[] = {"/usr/bin/python3", KESTRO_FTP_SERVER_SCRIPT, root_.c_str(), kPassword, quota_text.c_str(),
                        nullptr};
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    pid_ = -1;
    problem_ = "cannot start /usr/bin/python3 (is python3-pyftpdlib installed?)";
  } else {
    const std::string line = FirstLine(out[0]);
    if (line.rfind("port ", 0) == 0) port_ = std::stoi(line.substr(5));
    if (port_ <= 0) problem_ = "the FTP server did not start: " + line + Log();
  }
  close(out[0]);
}

FtpTestServer::~FtpTestServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string FtpTestServer::Url(const std::string& user) const {
  return "ftp://" + user + ":" + kPassword + "@127.0.0.1:" + std::to_string(port_) + "/";
}

std::string FtpTestServer::Log() const {
  std::ifstream in(log_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
