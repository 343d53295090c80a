// The devices a listening section has heard of, in two maps:
//
//   last seen    key: a device number in decimal, or a sender address
//                "a.b.c.d:port"; value: the time of its last packet
//   association  key: a device number in decimal; value: the address of
//                its last packet
//
// A device becomes known by identifying itself ("I") and stays known while
// it keeps sending; a device silent for more than 600 seconds is not active
// any more, and the section's full scans drop it from both maps. A file sent
// to a device number goes to the address of its last packet: devices may
// change their address, and the change is reported.
//
// Used on the service's main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <unordered_map>

#include "engine/foundation/text/gstr.h"

inline constexpr time_t kUdpDeviceExpirySeconds = 600;

class GUdpDevices {
 public:
  struct Noted {
    // The sender was known (or identified itself) and is refreshed; false:
    // it should be asked to identify itself.
    bool known = false;
    // The address the device number was associated with before, when it
    // came from another one now; empty otherwise.
    GStr moved_from;
  };

  // A packet of type `type` (anything but an acknowledgement) from device
  // `device` (0: none) at `address` ("a.b.c.d:port") at `now`: a device
  // number is associated with the address; when the number (or, for device
  // 0, the empty key) is known or the packet is an identification, its
  // last-seen time and the address's are set to `now`.
  Noted Note(uint16_t device, const GStr& address, char type, time_t now);

  // Whether `key` (a device number in decimal or an address) was heard of
  // within the last 600 seconds.
  bool IsActive(const GStr& key, time_t now) const;
  // The address associated with the device number `key`, or null.
  const GStr* AddressOf(const GStr& key) const;

  // Removes the entries silent for more than 600 seconds from both maps.
  void Expire(time_t now);

  size_t size() const { return last_seen_.size(); }

 private:
  std::unordered_map<GStr, time_t> last_seen_;
  std::unordered_map<GStr, GStr> association_;
};
