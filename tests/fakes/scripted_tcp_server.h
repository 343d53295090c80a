// A TCP server on 127.0.0.1 (a free port) that plays one script against the
// first connection it accepts, on a thread of its own, for client tests.
//
//   ScriptedTcpServer server([](ScriptedTcpServer::Peer& peer) {
//     peer.Send("220 ready\r\n");
//     EXPECT_EQ(peer.ReadLine(), "QUIT");
//   });
//   GSocket socket("127.0.0.1", server.port(), 5);
//
// The destructor waits for the script to end (a script whose client never
// came does not run).
#pragma once

#include <functional>
#include <string>
#include <thread>

class ScriptedTcpServer {
 public:
  class Peer {
   public:
    explicit Peer(int fd) : fd_(fd) {}
    // Sends all of `data`; false once the client has gone.
    bool Send(const std::string& data);
    // The next line without CR LF; "" when the client closed first.
    std::string ReadLine();
    // Reads and drops everything until the client closes.
    void WaitForClose();
    // Closes with a reset (SO_LINGER 0) instead of an orderly end.
    void Reset();
    int fd() const { return fd_; }

   private:
    int fd_;
    std::string pending_;
  };

  explicit ScriptedTcpServer(std::function<void(Peer&)> script);
  ~ScriptedTcpServer();
  ScriptedTcpServer(const ScriptedTcpServer&) = delete;
  ScriptedTcpServer& operator=(const ScriptedTcpServer&) = delete;

  int port() const { return port_; }
  // Waits until the script has ended and its connection is closed.
  void Join();

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A free port on 127.0.0.1 at the moment of asking.
int FreeLocalPort();
