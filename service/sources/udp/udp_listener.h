// The UDP socket of a section that sets "listenport": where field devices
// send their datagrams (udp_receiver.h says what becomes of them), and
// through which the sections with a "udp://<section>" destination send their
// files to the devices (delivery/udp/udp_send.h). It also keeps what the
// section knows of the devices (delivery/udp/udp_devices.h).
//
// The socket is non-blocking and watched by the service's event loop; each
// time it is readable, at most 64 datagrams are read, so that a steady stream
// cannot keep the loop from the rest of its work. A receive error is logged
// ("In %s: Socket recv error: %s") and the receive tried again at once; when
// it fails again with the same error, the socket is left alone for a second
// (a timer in the same loop) instead of keeping the loop spinning, and the
// error is not logged again until a datagram has come through.
//
// Everything runs on the service's main thread.
#pragma once

#include <ctime>
#include <memory>
#include <string_view>

#include "engine/foundation/text/gstr.h"
#include "platform/events/event_loop.h"
#include "platform/base/unique_fd.h"
#include "service/config/section_config.h"
#include "service/delivery/udp/udp_sections.h"
#include "service/sources/udp/udp_receiver.h"

class GUdpListener final : public GUdpLink {
 public:
  // Binds a socket to the section's "listenport" on every address
  // (SO_REUSEADDR: two drive sections made from one template listen on the
  // same port) and logs at level 5 "In %s: Listening for UDP packets on port
  // %d". Throws GStr "Cannot create listening socket: %s" or "Cannot bind
  // listening socket to port %d: %s" (a port above 65535 is an invalid
  // parameter). `section` must outlive the listener.
  static std::unique_ptr<GUdpListener> Open(const GSectionConfig& section);

  // Serves `socket`, an open non-blocking datagram socket, for `section`
  // (which must outlive the listener).
  GUdpListener(const GSectionConfig& section, platform::UniqueFd socket, const GUdpReceiverParts& parts = {});
  GUdpListener(const GUdpListener&) = delete;
  GUdpListener& operator=(const GUdpListener&) = delete;
  ~GUdpListener() override;

  // Has `events` (which must outlive the listener) watch the socket until the
  // listener is deleted; a second call changes nothing. Throws GStr "In %s:
  // cannot watch the listening socket: %s".
  void Listen(platform::EventLoop& events);
  // True while the socket is watched (not while a repeated error pauses it).
  bool listening() const { return socket_watch_ != 0; }

  int fd() const { return socket_.get(); }
  // Reads the datagrams waiting, at most 64.
  void OnReadable();

  // Drops the devices silent for more than 600 seconds; the section's full
  // scans call it.
  void ExpireDevices(time_t now) { devices_.Expire(now); }

  GUdpDevices& devices() override { return devices_; }
  bool Send(const GUdpAddress& to, std::string_view datagram) override;

 private:
  // False when the loop should stop reading for now.
  bool OnReceiveError(int err);
  bool WatchSocket();
  void Pause();
  void Resume();

  const GSectionConfig& section_;
  platform::UniqueFd socket_;
  GUdpDevices devices_;
  GUdpReceiver receiver_;
  platform::EventLoop* events_ = nullptr;
  platform::EventLoop::Id socket_watch_ = 0;
  platform::UniqueFd pause_timer_;
  platform::EventLoop::Id pause_watch_ = 0;
  int last_error_ = 0;  // of the last receive, 0 when it succeeded
};
