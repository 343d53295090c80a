// GSocket: a small blocking TCP client for line protocols such as SMTP. It
// resolves a host, connects within a time limit, reads CR LF (or LF) ended
// lines and the multi-line replies of SMTP-style servers ("250-..." lines
// continued, "250 ..." final), and sends text. Progress goes to the calling
// thread's trace.
//
// Every wait is bounded by the object's timeout: connecting to each address,
// each read and each send. A read that reaches the limit, or a line that grows
// past kMaxLineLength bytes, closes the connection, and GetLine answers null,
// so a stalled or hostile server holds its caller no longer than the limit
// and no more memory than one line. Failures leave their Winsock code in the
// thread's last error (SocketErrorText). A GSocket belongs to the thread
// that made it.
#pragma once

#include <optional>
#include <vector>

#include "engine/foundation/text/gstr.h"
#include "platform/base/unique_fd.h"

class GSocket {
 public:
  static constexpr int kInitialBufferSize = 1024;
  static constexpr int kMaxLineLength = 1 << 20;

  // Stores the peer and the timeout in seconds; connects nothing yet.
  GSocket(const char* host, int port, int timeout_seconds);
  ~GSocket();
  GSocket(const GSocket&) = delete;
  GSocket& operator=(const GSocket&) = delete;

  // Connects to the first of the host's addresses that answers. A host that is
  // not null, a port above 0 and a timeout above 0 replace the stored ones.
  // False when the host does not resolve or no address took the connection.
  bool Connect(const char* host = nullptr, int port = 0, int timeout_seconds = 0);
  // The limit of every later wait (reads and sends), in seconds above 0: a
  // client may connect within one limit and wait for replies within another.
  void SetTimeout(int timeout_seconds) {
    if (timeout_seconds > 0) timeout_ = timeout_seconds;
  }
  // The next line without its line end; at the end of the connection what is
  // left without a line end, once; then null. Null also when nothing is
  // connected, at the time limit and for an over-long line.
  std::optional<GStr> GetLine();
  // The server's reply: lines up to the first whose code (its leading digits)
  // is not followed by '-', joined by "\n"; it ends early at an empty line or
  // at the end of the connection.
  GStr GetResponse();
  // Sends the whole text in one call; true only when all of it went out.
  bool Send(const char* text);
  // Shuts the connection down and closes it (nothing when none is open).
  void Close();

  bool IsConnected() const { return static_cast<bool>(socket_); }
  const GStr& GetLastLine() const { return last_line_; }

 private:
  std::optional<GStr> TakeLine();
  std::optional<GStr> GiveUp(const char* why);

  GStr host_;
  int port_;
  int timeout_;
  platform::UniqueFd socket_;
  GStr last_line_;
  std::vector<char> buffer_;
  int used_ = 0;
};

// "unknown error code %d" with the thread's last socket error (the module
// carries no texts of its own for socket codes).
GStr SocketErrorText();
