/*
 * Runs a blocking TCP conversation in lines over a socket and one growing buffer. Connect resolves
 * the host, tries its addresses in turn and empties the buffer; GetLine then serves lines from the
 * buffer and reads from the socket only when no whole line is left there. GetResponse builds on
 * GetLine, and Send writes past the buffer straight to the socket. The first used_ bytes of
 * buffer_ are data not yet handed out, and after a read or a taken line a zero byte follows them.
 */
#include "engine/foundation/network/gsocket.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "engine/foundation/hooks/network_hooks.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "platform/base/last_error.h"
#include "platform/net/net_address.h"
#include "platform/net/socket_errors.h"
#include "platform/net/tcp_stream.h"

namespace {

constexpr int kMinimumFreeSpace = 17;

// The addresses of `host` for TCP, numeric forms first, then by name.
addrinfo* ResolveForStream(const char* host) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* result = nullptr;
  // A numeric address is settled here without a name server. Failure is expected for names, so no
  // error is stored until the second try fails too.
  if (Network().GetAddrInfo(host, &hints, &result) == 0) return result;
  TraceLine("Resolving hostname '%s'", host);
  hints.ai_flags = AI_ALL;
  errno = 0;
  int error = Network().GetAddrInfo(host, &hints, &result);
  if (error == 0) return result;
  platform::SetLastError(platform::WsaErrorFromResolver(error, errno));
  return nullptr;
}

// The resolver was given no service, so its addresses carry no port yet. The port goes in as
// network byte order; other address families are left as they are.
void SetPort(sockaddr* address, int port) {
  if (address->sa_family == AF_INET) reinterpret_cast<sockaddr_in*>(address)->sin_port = htons(port);
  if (address->sa_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(address)->sin6_port = htons(port);
}

}  // namespace

GSocket::GSocket(const char* host, int port, int timeout_seconds)
    : host_(host), port_(port), timeout_(timeout_seconds), buffer_(kInitialBufferSize) {}

GSocket::~GSocket() { Close(); }

bool GSocket::Connect(const char* host, int port, int timeout_seconds) {
  TraceScope scope("GSocket::Connect");
  // The loop below runs only while socket_ is empty, so an old connection has to go first. It is
  // gone even when the new attempt fails.
  Close();
  if (host != nullptr) host_ = host;
  if (port > 0) port_ = port;
  if (timeout_seconds > 0) timeout_ = timeout_seconds;
  addrinfo* addresses = ResolveForStream(host_.c_str());
  if (addresses == nullptr) return false;
  // The limit applies to each address: with 5 seconds, three silent addresses can take 15.
  for (addrinfo* a = addresses; a != nullptr && !socket_; a = a->ai_next) {
    platform::NetAddress address;
    if (a->ai_addrlen > sizeof address.storage) continue;
    // The port is set in a copy, so the resolver's list stays as it was until it is freed.
    memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
    address.length = a->ai_addrlen;
    SetPort(reinterpret_cast<sockaddr*>(&address.storage), port_);
    TraceLine("Connecting to %s", platform::AddressText(address.get(), address.length).c_str());
    switch (platform::ConnectStream(address.get(), address.length, timeout_ * 1000, &socket_)) {
      case platform::ConnectOutcome::kConnected:
        TraceLine("Connected!");
        break;
      case platform::ConnectOutcome::kTimedOut:
        TraceLine("Timeout!");
        break;
      case platform::ConnectOutcome::kFailed:
        TraceLine("Connect failed: %s", SocketErrorText().c_str());
        break;
    }
  }
  Network().FreeAddrInfo(addresses);
  // Bytes left from the former connection would otherwise become the start of the first new line.
  used_ = 0;
  return IsConnected();
}

std::optional<GStr> GSocket::GetLine() {
  TraceScope scope("GSocket::GetLine");
  for (;;) {
    if (!socket_) return std::nullopt;
    // One read may bring several lines; they are handed out one per call before the socket is read
    // again.
    if (std::optional<GStr> line = TakeLine()) return line;
    if (used_ > kMaxLineLength) {
      platform::SetLastError(platform::kWsaMessageTooLong);
      return GiveUp("Line longer than 1 MB");
    }
    // With 1008 of 1024 bytes used, 16 are free, so the buffer doubles to 2048 and the next read
    // may take 1039.
    if (static_cast<int>(buffer_.size()) - used_ < kMinimumFreeSpace) buffer_.resize(buffer_.size() * 2);
    // One byte is held back for the zero written after the data.
    int room = static_cast<int>(buffer_.size()) - used_ - 1;
    TraceLine("Trying to read max %d bytes from socket", room);
    ssize_t count = platform::ReceiveWithin(socket_.get(), buffer_.data() + used_, room, timeout_ * 1000);
    TraceLine("Recv returned %d", static_cast<int>(count));
    if (count < 0 && platform::GetLastError() == platform::kWsaTimedOut) return GiveUp("Timeout!");
    // End of connection or a receive error: what is left goes out as a last line, and the next
    // call finds no socket and returns null.
    if (count <= 0) {
      Close();
      if (used_ == 0) return std::nullopt;
      last_line_ = GStr(buffer_.data(), used_);
      used_ = 0;
      return last_line_;
    }
    used_ += static_cast<int>(count);
    buffer_[used_] = '\0';
  }
}

// The first line of the buffer, taken out of it; nothing without a line feed.
std::optional<GStr> GSocket::TakeLine() {
  char* end = static_cast<char*>(memchr(buffer_.data(), '\n', used_));
  if (end == nullptr) return std::nullopt;
  int length = static_cast<int>(end - buffer_.data());
  // For "250 OK" with CR LF the line feed is at 7: 8 bytes are taken out and a line of 6 is
  // returned.
  int taken = length + 1;
  if (length > 0 && buffer_[length - 1] == '\r') --length;
  last_line_ = GStr(buffer_.data(), length);
  used_ -= taken;
  // The two ranges may overlap, which memmove allows and memcpy does not.
  memmove(buffer_.data(), buffer_.data() + taken, used_);
  buffer_[used_] = '\0';
  return last_line_;
}

// A reply that cannot be trusted whole any more: the connection is dropped.
std::optional<GStr> GSocket::GiveUp(const char* why) {
  TraceLine("%s", why);
  Close();
  // The partial line is discarded; last_line_ still holds the last line handed out.
  used_ = 0;
  return std::nullopt;
}

GStr GSocket::GetResponse() {
  TraceScope scope("GSocket::GetResponse");
  GStr response;
  while (std::optional<GStr> line = GetLine()) {
    TraceLine("Read: %s", line->c_str());
    if (line->IsEmpty()) break;
    if (!response.IsEmpty()) response += "\n";
    response += *line;
    const char* after_code = line->c_str();
    while (isdigit(static_cast<unsigned char>(*after_code))) ++after_code;
    // "250-a" then "250 b" gives both lines joined; the blank after the second code ends the
    // reply.
    if (*after_code != '-') break;
  }
  return response;
}

bool GSocket::Send(const char* text) {
  int length = static_cast<int>(strlen(text));
  // No text has length -1, so sending without a connection returns false even for an empty text.
  ssize_t sent = -1;
  if (socket_) {
    sent = platform::SendWithin(socket_.get(), text, length, timeout_ * 1000);
  } else {
    platform::SetLastError(platform::kWsaNotConnected);
  }
  TraceLine("Sent %d of %d bytes", static_cast<int>(sent), length);
  return sent == length;
}

void GSocket::Close() { platform::CloseStream(&socket_); }

GStr SocketErrorText() { return GStr::Format("unknown error code %d", static_cast<int>(platform::GetLastError())); }
