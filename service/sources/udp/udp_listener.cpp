/*
 * Owns a section's UDP socket, feeds its datagrams to the receiver and sends replies through the
 * same socket. Open binds the socket, Listen puts it into the event loop, and from then on
 * OnReadable runs at each wake. A repeated receive error leads to Pause, which swaps the socket's
 * watch for a one-second timer, and Resume swaps it back. socket_watch_ and pause_watch_ hold the
 * state of this exchange, with 0 for no watch.
 */
#include "service/sources/udp/udp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/timerfd.h>

#include <cerrno>
#include <cstdint>

#include "engine/foundation/system/system_texts.h"
#include "platform/base/last_error.h"
#include "platform/net/socket_errors.h"
#include "service/log/section_log.h"

namespace {

constexpr int kDatagramsPerWake = 64;
constexpr time_t kPauseSeconds = 1;

}  // namespace

std::unique_ptr<GUdpListener> GUdpListener::Open(const GSectionConfig& section) {
  const int port = section.listenport;
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!fd) {
    platform::SetLastErrorFromErrno(errno);
    throw GStr::Format("Cannot create listening socket: %s", GetLastErrorText().c_str());
  }
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // The cast wraps a port above 65535 (65616 would become 80), so the address is used only after
  // the check below.
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (port > 65535) {
    // Not a port: cut to 16 bits it would listen on another one.
    platform::SetLastError(platform::kErrorInvalidParameter);
  } else if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    platform::SetLastErrorFromErrno(errno);
  } else {
    section_log(kLogConnection, section.name(), "Listening for UDP packets on port %d", port);
    return std::make_unique<GUdpListener>(section, std::move(fd));
  }
  // Both failures above arrive here with the last error set, which supplies the reason in the
  // message.
  throw GStr::Format("Cannot bind listening socket to port %d: %s", port, GetLastErrorText().c_str());
}

GUdpListener::GUdpListener(const GSectionConfig& section, platform::UniqueFd socket,
                           const GUdpReceiverParts& parts)
    : section_(section), socket_(std::move(socket)), receiver_(section, *this, parts) {}

GUdpListener::~GUdpListener() {
  if (events_ == nullptr) return;
  events_->Unwatch(socket_watch_);
  events_->Unwatch(pause_watch_);
}

void GUdpListener::Listen(platform::EventLoop& events) {
  if (events_ != nullptr) return;
  events_ = &events;
  // Created up front, so that Pause only has to arm it.
  pause_timer_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!pause_timer_) platform::SetLastErrorFromErrno(errno);
  if (!pause_timer_ || !WatchSocket()) {
    throw GStr::Format("In %s: cannot watch the listening socket: %s", section_.name().c_str(),
                       GetLastErrorText().c_str());
  }
}

bool GUdpListener::WatchSocket() {
  socket_watch_ = events_->Watch(socket_.get(), [this] { OnReadable(); });
  return socket_watch_ != 0;
}

void GUdpListener::OnReadable() {
  char buffer[kUdpReceiveBufferSize];
  for (int i = 0; i < kDatagramsPerWake; ++i) {
    sockaddr_in sender{};
    socklen_t sender_length = sizeof sender;
    // MSG_TRUNC: the result is the datagram's whole length, even when the
    // buffer took only its beginning.
    const ssize_t n = ::recvfrom(socket_.get(), buffer, sizeof buffer, MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&sender), &sender_length);
    // Interrupted and failed receives use up turns of the loop too, so one wake stays bounded
    // whatever the socket returns.
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (errno == EINTR) continue;
      if (!OnReceiveError(errno)) return;
      continue;
    }
    // Forgetting the error lets the same one be logged again after a datagram has come through.
    last_error_ = 0;
    const size_t size = static_cast<size_t>(n);
    // A datagram of 2000 bytes gives n = 2000 but fills only 1600: the view is limited to the
    // buffer, while size tells the receiver that the rest was cut off.
    receiver_.OnDatagram(std::string_view(buffer, std::min(size, sizeof buffer)), size, GUdpAddress::Of(sender));
  }
}

// A new error is remembered, logged and followed by another receive. The same error again pauses
// the socket silently, also after a Resume, since last_error_ outlives the pause.
bool GUdpListener::OnReceiveError(int err) {
  if (err == last_error_) {
    Pause();
    return false;
  }
  last_error_ = err;
  platform::SetLastSocketError(err);
  section_log(kLogError, section_.name(), "Socket recv error: %s", GetLastErrorText().c_str());
  return true;
}

void GUdpListener::Pause() {
  if (events_ == nullptr || pause_watch_ != 0) return;
  // The zero interval makes the timer fire once, a second from now.
  const itimerspec once{{0, 0}, {kPauseSeconds, 0}};
  if (::timerfd_settime(pause_timer_.get(), 0, &once, nullptr) != 0) return;
  // The timer's watch must exist before the socket's is given up, or nothing would be left to call
  // Resume.
  pause_watch_ = events_->Watch(pause_timer_.get(), [this] { Resume(); });
  if (pause_watch_ == 0) return;  // keep reading rather than stop for good
  events_->Unwatch(socket_watch_);
  socket_watch_ = 0;
}

void GUdpListener::Resume() {
  // Reading the timer fd clears its expiration, so that it is no longer readable when the next
  // pause watches it.
  uint64_t expirations = 0;
  (void)!::read(pause_timer_.get(), &expirations, sizeof expirations);
  events_->Unwatch(pause_watch_);
  pause_watch_ = 0;
  if (!WatchSocket()) {
    section_log(kLogError, section_.name(), "cannot watch the listening socket: %s", GetLastErrorText().c_str());
  }
}

// The socket does not block: a full send buffer is a failure like any other, with the reason left
// in the last error.
bool GUdpListener::Send(const GUdpAddress& to, std::string_view datagram) {
  const sockaddr_in address = to.ToSockaddr();
  if (::sendto(socket_.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address),
               sizeof address) >= 0) {
    return true;
  }
  platform::SetLastSocketError(errno);
  return false;
}
