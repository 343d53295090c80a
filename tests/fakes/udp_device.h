// A field device for the tests of the UDP device protocol: its own UDP socket
// on a loopback address (a free port), which sends datagrams to the service's
// listening port and reads what comes back. It knows the datagram layout
// (device number big-endian, two packet id bytes, type, payload) by itself,
// so that a fault of the service's own coding cannot hide in both sides.
//
//   UdpDevice device;
//   device.Send(listen_port, 7, "\x12\x34", 'D', "reading 42");
//   std::optional<UdpDevice::Datagram> ack = device.Receive();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class UdpDevice {
 public:
  struct Datagram {
    uint16_t device = 0;
    std::string packet_id;  // the two bytes as they came
    char type = 0;
    std::string payload;
    uint16_t from_port = 0;
  };

  // Bound to `ip` (any loopback address) and a free port.
  explicit UdpDevice(const char* ip = "127.0.0.1");
  ~UdpDevice();
  UdpDevice(const UdpDevice&) = delete;
  UdpDevice& operator=(const UdpDevice&) = delete;

  uint16_t port() const { return port_; }
  // "<ip>:<port>", as the service names the device.
  std::string address() const { return ip_ + ":" + std::to_string(port_); }

  // Sends `bytes` as one datagram to 127.0.0.1:`to_port`.
  void SendRaw(uint16_t to_port, std::string_view bytes);
  // Sends a packet of the protocol; `packet_id` holds two bytes.
  void Send(uint16_t to_port, uint16_t device, std::string_view packet_id, char type, std::string_view payload = {});

  // The next datagram that arrives within `timeout_ms`; none when none did.
  // A datagram shorter than a header comes back with its bytes as payload and
  // type 0.
  std::optional<Datagram> Receive(int timeout_ms = 5000);


 private:
  std::string ip_;
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A UDP port kept for a listener that binds it later with SO_REUSEADDR, as
// the service's listener does: bound here first and held, so that no other
// socket of the machine (another test's under `ctest -j`) can take it in
// between. Release it once the listener is bound, before datagrams are sent
// to the port (while both are bound either may get them).
class ReservedUdpPort {
 public:
  ReservedUdpPort();
  ~ReservedUdpPort();
  ReservedUdpPort(const ReservedUdpPort&) = delete;
  ReservedUdpPort& operator=(const ReservedUdpPort&) = delete;

  uint16_t port() const { return port_; }
  void Release();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};
