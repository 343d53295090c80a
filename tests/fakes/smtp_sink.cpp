/*
 * Runs aiosmtpd as a child process on a port chosen beforehand. The constructor only launches it,
 * so a test calls WaitUntilListening before connecting; that probes the port until a connection
 * succeeds, the child ends or time runs out.
 */
#include "tests/fakes/smtp_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/fakes/scripted_tcp_server.h"

extern char** environ;

namespace {

bool Connects(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

SmtpSink::SmtpSink() : port_(FreeLocalPort()) {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/kestro-smtp-XXXXXX";
  directory_ = mkdtemp(pattern.data());
  maildir_ = directory_ + "/Maildir";
  const std::string listen = "127.0.0.1:" + std::to_string(port_);
  // -n keeps aiosmtpd from switching to the user nobody, which it would otherwise try.
  const char* argv[] = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", listen.c_str(),
                        "-c", "aiosmtpd.handlers.Mailbox", maildir_.c_str(), nullptr};
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
}

SmtpSink::~SmtpSink() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

bool SmtpSink::WaitUntilListening() {
  // python3 starts slowly on a loaded machine: a generous limit, only a
  // server that never listens meets it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pid_ > 0 && !Connects(port_)) {
    // WNOHANG looks without blocking. When it returns the pid, the child is already reaped, and -1
    // keeps the destructor from signalling a number the system may have given to another process.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the server is still starting
  }
  // False here means the spawn itself failed, as the loop was then never entered.
  return pid_ > 0;
}
