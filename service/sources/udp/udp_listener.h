// The UDP socket of a section that sets "listenport": where field devices
// send their datagrams. The device protocol (acknowledgements, data files in
// the section's directory, and sending a "udp://<section>" destination's files
// through this same socket) is not built yet: each datagram is read and
// dropped with a log line.
//
// The socket is non-blocking; the main loop watches fd() and calls
// OnReadable() on its own thread.
#pragma once

#include <memory>

#include "engine/foundation/text/gstr.h"
#include "platform/unique_fd.h"

class GUdpListener {
 public:
  // Binds a socket to `port` on every address (SO_REUSEADDR: two drive
  // sections made from one template listen on the same port) and logs at
  // level 5 "In %s: Listening for UDP packets on port %d". Throws GStr
  // "Cannot create listening socket: %s" or "Cannot bind listening socket to
  // port %d: %s" (a port above 65535 is an invalid parameter).
  static std::unique_ptr<GUdpListener> Open(const GStr& section, int port);

  int fd() const { return socket_.get(); }
  // Reads every datagram waiting.
  void OnReadable();

 private:
  GUdpListener(GStr section, platform::UniqueFd socket) : section_(std::move(section)), socket_(std::move(socket)) {}

  GStr section_;
  platform::UniqueFd socket_;
};
