/*
 * Drives GSocket over real loopback connections, with a scripted server playing the other side.
 * The tests follow a socket through connecting, sending, reading single lines and joining
 * multi-line replies, then through refusal, time limits, oversized lines and a reset by the peer.
 * Failures are checked by the boolean or empty result together with the number left in
 * platform::GetLastError, and in several tests by the trace lines that an installed FakeTracer
 * collects. Name resolution is replaced by a fake network where a test needs it.
 */
#include "engine/foundation/network/gsocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "tests/fakes/fake_network.h"
#include "tests/fakes/fake_tracer.h"
#include "tests/fakes/scripted_tcp_server.h"

namespace {

using Peer = ScriptedTcpServer::Peer;

std::vector<std::string> Lines(const FakeTracer& tracer) {
  std::vector<std::string> lines;
  for (const GStr& line : tracer.lines) lines.push_back(line.str());
  return lines;
}

TEST(GSocket, ReadsLinesWithOrWithoutCarriageReturnAndTheLastOneWithout) {
  // Longer than the 1023 bytes that one read asks for, so this line has to be put together from
  // several reads.
  std::string long_line(5000, 'x');
  ScriptedTcpServer server([&](Peer& peer) {
    peer.Send("250 OK\n220 ready\r\n\r\n" + long_line + "\r\n221 bye");
  });
  GSocket socket("127.0.0.1", server.port(), 5);
  ASSERT_TRUE(socket.Connect());
  // The loop ends at the null that GetLine gives once the peer has closed. "221 bye" has no line
  // ending, yet it has to come out before that null.
  std::vector<std::string> lines;
  while (std::optional<GStr> line = socket.GetLine()) lines.push_back(line->str());
  EXPECT_EQ(lines, (std::vector<std::string>{"250 OK", "220 ready", "", long_line, "221 bye"}));
  EXPECT_FALSE(socket.IsConnected());
  EXPECT_FALSE(socket.GetLine());
}

// A hyphen after the code announces another line and a space marks the last one: "250-first" and
// "250-second" continue, "250 OK" ends the reply. The carriage returns are dropped and the lines
// joined with a newline.
TEST(GSocket, GetResponseJoinsTheLinesOfAMultiLineReply) {
  ScriptedTcpServer server([](Peer& peer) {
    peer.Send("220 ready\r\n");
    peer.Send("250-first\r\n250-second\r\n250 OK\r\n");
    peer.Send("354-go on\r\n\r\n");
    peer.Send("500-cut off");
  });
  GSocket socket("127.0.0.1", server.port(), 5);
  ASSERT_TRUE(socket.Connect());
  EXPECT_EQ(socket.GetResponse(), "220 ready");
  EXPECT_EQ(socket.GetResponse(), "250-first\n250-second\n250 OK");
  EXPECT_EQ(socket.GetResponse(), "354-go on");  // an empty line ends it
  EXPECT_EQ(socket.GetResponse(), "500-cut off");  // so does the end of the connection
  // Nothing is left after the cut-off reply, and a closed connection gives an empty text.
  EXPECT_EQ(socket.GetResponse(), "");
}

TEST(GSocket, SendsTextAndTracesEachStep) {
  FakeTracer tracer;
  ScopedTracer use_tracer(tracer);
  std::string received;
  ScriptedTcpServer server([&](Peer& peer) {
    peer.Send("220 ready\r\n");
    received = peer.ReadLine();
  });
  GSocket socket("127.0.0.1", server.port(), 5);
  ASSERT_TRUE(socket.Connect());
  EXPECT_TRUE(socket.Send("HELO me\r\n"));
  EXPECT_EQ(socket.GetResponse(), "220 ready");
  // The script writes `received` while the server runs, so the test waits for its end before
  // reading the variable.
  server.Join();
  EXPECT_EQ(received, "HELO me");
  std::vector<std::string> lines = Lines(tracer);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Connecting to 127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(lines[1], "Connected!");
  // "HELO me" is 7 characters, and the carriage return and newline make 9.
  EXPECT_EQ(lines[2], "Sent 9 of 9 bytes");
  EXPECT_EQ(lines[3], "Trying to read max 1023 bytes from socket");
  EXPECT_EQ(lines.back(), "Read: 220 ready");
  EXPECT_EQ(tracer.scopes.front().str().rfind("GSocket::Connect", 0), 0u);
}

TEST(GSocket, ARefusedConnectionIsAFailureWithItsCode) {
  GSocket socket("127.0.0.1", FreeLocalPort(), 5);
  EXPECT_FALSE(socket.Connect());
  EXPECT_FALSE(socket.IsConnected());
  // Errors are reported with Winsock numbers, here 10061 for a refused connection, although the
  // sockets underneath are POSIX ones.
  EXPECT_EQ(platform::GetLastError(), 10061u);
  EXPECT_EQ(SocketErrorText(), "unknown error code 10061");
  EXPECT_FALSE(socket.GetLine());
  EXPECT_FALSE(socket.Send("QUIT\r\n"));
}

TEST(GSocket, ConnectingGivesUpAtTheTimeLimitWhenTheServerCannotTakeMore) {
  // A listener with a backlog of 0 and one connection nobody accepts drops
  // every further SYN, as a server too busy to answer would.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  // This connection fills the listener's queue and has to stay open while the second one tries.
  GSocket first("127.0.0.1", ntohs(address.sin_port), 5);
  ASSERT_TRUE(first.Connect());

  FakeTracer tracer;
  // Installed only after the first connection, so the trace holds the second attempt alone.
  ScopedTracer use_tracer(tracer);
  // The limit of 1 second keeps the test short; the attempt would otherwise wait as long as its
  // own limit allows.
  GSocket second("127.0.0.1", ntohs(address.sin_port), 1);
  EXPECT_FALSE(second.Connect());
  EXPECT_EQ(platform::GetLastError(), 10060u);
  EXPECT_EQ(Lines(tracer).back(), "Timeout!");
  close(listener);
}

TEST(GSocket, ASilentPeerGivesNullAtTheTimeLimit) {
  // The script waits until the client closes. GetLine therefore has to close the socket when its
  // time is up, or the server would not finish.
  ScriptedTcpServer server([](Peer& peer) { peer.WaitForClose(); });
  GSocket socket("127.0.0.1", server.port(), 1);
  ASSERT_TRUE(socket.Connect());
  EXPECT_FALSE(socket.GetLine());
  EXPECT_EQ(platform::GetLastError(), 10060u);
  EXPECT_FALSE(socket.IsConnected());  // closed, so the server's script ends
}

TEST(GSocket, ALineOverOneMegabyteGivesNull) {
  // 2 << 20 is 2,097,152 characters, about twice the limit, so the line is given up before its
  // ending arrives.
  ScriptedTcpServer server([](Peer& peer) { peer.Send(std::string(2 << 20, 'x') + "\r\n"); });
  GSocket socket("127.0.0.1", server.port(), 5);
  ASSERT_TRUE(socket.Connect());
  EXPECT_FALSE(socket.GetLine());
  EXPECT_EQ(platform::GetLastError(), 10040u);
  EXPECT_FALSE(socket.IsConnected());
}

TEST(GSocket, APeerThatClosesWhileWeSendLeavesTheProcessAlive) {
  ScriptedTcpServer server([](Peer& peer) {
    peer.ReadLine();  // once the client is surely connected
    peer.Reset();
  });
  GSocket socket("127.0.0.1", server.port(), 5);
  ASSERT_TRUE(socket.Connect());
  ASSERT_TRUE(socket.Send("DATA\r\n"));
  // Waits until the reset has been issued, so that the sends below meet a connection the peer has
  // already dropped.
  server.Join();
  std::string text(2 << 20, 'x');
  bool sent = true;
  // A send can still succeed if the system merely buffers the data before it notices the reset, so
  // the test repeats it up to ten times and stops at the first failure. An unhandled SIGPIPE would
  // end the whole test process here.
  for (int attempt = 0; attempt < 10 && sent; ++attempt) sent = socket.Send(text.c_str());
  EXPECT_FALSE(sent);
  EXPECT_EQ(platform::GetLastError(), 10054u);
}

TEST(GSocket, ResolvesNamesThroughTheInstalledResolver) {
  FakeNetwork net;
  ScopedNetwork use_net(net);
  ScriptedTcpServer server([](Peer& peer) { peer.Send("220 mail.lan\r\n"); });
  net.addresses["mail.lan"] = {"::1", "127.0.0.1"};  // nothing listens on ::1
  FakeTracer tracer;
  ScopedTracer use_tracer(tracer);

  GSocket socket("mail.lan", server.port(), 5);
  ASSERT_TRUE(socket.Connect());
  EXPECT_EQ(socket.GetResponse(), "220 mail.lan");
  std::string port = std::to_string(server.port());
  std::vector<std::string> lines = Lines(tracer);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Resolving hostname 'mail.lan'");
  EXPECT_EQ(lines[1], "Connecting to [::1]:" + port);
  // Compares only the beginning, leaving open which code the failed attempt gives.
  EXPECT_EQ(lines[2].rfind("Connect failed: unknown error code ", 0), 0u);
  EXPECT_EQ(lines[3], "Connecting to 127.0.0.1:" + port);
  EXPECT_EQ(lines[4], "Connected!");

  // The name has no addresses in the fake network, so this fails at resolving, with the Winsock
  // number for an unknown host.
  EXPECT_FALSE(socket.Connect("unknown.lan"));
  EXPECT_EQ(platform::GetLastError(), 11001u);
}

}  // namespace
