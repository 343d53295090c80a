// GSocket against a real SMTP server: aiosmtpd, started for the test on a free
// port of 127.0.0.1 and stopped by its pid.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/foundation/network/gsocket.h"
#include "tests/fakes/scripted_tcp_server.h"

extern char** environ;

namespace {

// Owns one server process for the length of a test. The constructor only starts it, so a caller
// has to go through ConnectWhenReady before talking to it; the destructor ends whatever is still
// running.
class SmtpServer {
 public:
  SmtpServer() : port_(FreeLocalPort()) {
    std::string listen = "127.0.0.1:" + std::to_string(port_);
    // The array borrows the characters of `listen`, which therefore has to live until posix_spawn
    // returns.
    const char* argv[] = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", listen.c_str(), nullptr};
    started_ = posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) == 0;
  }
  ~SmtpServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Collecting the exit status keeps the ended child from staying behind as a zombie.
    waitpid(pid_, nullptr, 0);
  }
  // A copy would hold the same pid, and both destructors would signal it.
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  int port() const { return port_; }

  // Connects `socket` once the server listens; false when it ended or did not
  // listen within 10 seconds.
  bool ConnectWhenReady(GSocket& socket) {
    if (!started_) return false;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!socket.Connect()) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        // waitpid has already collected the child, so its pid may be given to another process; -1
        // keeps the destructor from signalling it.
        pid_ = -1;
        return false;
      }
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the server is still starting
    }
    return true;
  }

 private:
  int port_;
  pid_t pid_ = -1;
  bool started_ = false;
};

TEST(GSocketSmtp, EhloGetsItsWholeMultiLineReplyAndQuitGets221) {
  SmtpServer server;
  GSocket socket("127.0.0.1", server.port(), 10);
  ASSERT_TRUE(server.ConnectWhenReady(socket)) << "/usr/bin/python3 -m aiosmtpd did not start (scripts/install-deps.sh)";

  GStr greeting = socket.GetResponse();
  EXPECT_EQ(greeting.Left(4), "220 ");

  ASSERT_TRUE(socket.Send("EHLO client.test\r\n"));
  GStr ehlo = socket.GetResponse();
  EXPECT_EQ(ehlo.Left(4), "250-") << ehlo.c_str();
  EXPECT_GE(ehlo.Find('\n'), 0) << ehlo.c_str();
  // GetResponse joins the lines with a bare newline, so the text after the last one is the final
  // line, marked by a space after the code instead of a hyphen.
  int last = ehlo.ReverseFind('\n');
  EXPECT_EQ(ehlo.Mid(last + 1, 4), "250 ") << ehlo.c_str();
  EXPECT_GE(ehlo.Find("\n250-8BITMIME\n"), 0) << ehlo.c_str();

  ASSERT_TRUE(socket.Send("QUIT\r\n"));
  EXPECT_EQ(socket.GetResponse().Left(4), "221 ");
  // The server closes the connection after its 221, so there is no further line to read.
  EXPECT_FALSE(socket.GetLine());
}

}  // namespace
