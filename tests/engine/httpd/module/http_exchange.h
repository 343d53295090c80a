// What the module's tests do as clients: curl runs, raw connections for
// clients curl cannot play (slow, stalled, gone mid-body), and the pieces of
// the answers they look at.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/httpd/mapping/chunk_decoder.h"
#include "tests/fakes/program_run.h"

// The content the echo application sends: a to z over and over.
inline std::string Pattern(size_t size) {
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// curl -s with a limit, then `args`.
inline ProgramRun Curl(std::vector<std::string> args) {
  args.insert(args.begin(), {"curl", "-s", "--max-time", "60"});
  return RunProgram(args);
}

struct Answer {
  std::string head;  // the final status line and header lines
  std::string body;
  // The value of header `name` (compared with case), "" when missing.
  std::string Header(const std::string& name) const {
    const std::string key = "\r\n" + name + ": ";
    const size_t at = head.find(key);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size();
    return head.substr(start, head.find("\r\n", start) - start);
  }
  std::string StatusLine() const { return head.substr(0, head.find("\r\n")); }
};

// Splits a response (curl -D- output, or what a connection received) into
// its head and body, skipping interim "100 Continue" heads.
inline Answer SplitAnswer(const std::string& response) {
  Answer answer;
  size_t start = 0;
  for (;;) {
    const size_t end = response.find("\r\n\r\n", start);
    if (end == std::string::npos) {
      answer.head = response.substr(start);
      return answer;
    }
    answer.head = response.substr(start, end + 2 - start);
    start = end + 4;
    if (answer.head.compare(0, 10, "HTTP/1.1 1") != 0) break;
  }
  answer.body = response.substr(start);
  return answer;
}

// The payload of a chunked body, or "<malformed>".
inline std::string Dechunked(const std::string& framed) {
  ChunkDecoder decoder;
  std::string payload;
  if (decoder.Feed(framed, [&](std::string_view piece) { payload.append(piece); }) != ChunkDecoder::State::kEnded) {
    return "<malformed>";
  }
  return payload;
}

// A raw connection to 127.0.0.1.
class Connection {
 public:
  explicit Connection(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Reads until `needle` came, the peer closed, or `limit` passed; what came.
  std::string ReadUntil(const std::string& needle, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (needle.empty() || received_.find(needle) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd wait = {fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[65536];
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      received_.append(buffer, static_cast<size_t>(got));
    }
    return received_;
  }
  // Reads until the peer closes.
  std::string ReadAll() { return ReadUntil(""); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string received_;
};
