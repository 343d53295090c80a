/*
 * Tracks which devices were heard of and where they send from. Note fills both maps as packets
 * arrive, IsActive and AddressOf only read them, and Expire clears out silent entries.
 */
#include "service/delivery/udp/udp_devices.h"

#include "service/delivery/udp/udp_datagram.h"

GUdpDevices::Noted GUdpDevices::Note(uint16_t device, const GStr& address, char type, time_t now) {
  Noted noted;
  GStr key;
  if (device != 0) {
    key = GStr::Format("%u", device);
    // A new number gets an empty entry here, so empty text means first contact and not a move. The
    // address is stored even if the device is still unknown and Note returns early below.
    GStr& associated = association_[key];
    if (!associated.IsEmpty() && associated != address) noted.moved_from = associated;
    associated = address;
  }
  if (type != kUdpIdentification && last_seen_.find(key) == last_seen_.end()) return noted;
  noted.known = true;
  last_seen_[key] = now;
  // A file may name its device by number or by address, so both keys are refreshed.
  if (key != address) last_seen_[address] = now;
  return noted;
}

bool GUdpDevices::IsActive(const GStr& key, time_t now) const {
  const auto found = last_seen_.find(key);
  return found != last_seen_.end() && now - found->second <= kUdpDeviceExpirySeconds;
}

const GStr* GUdpDevices::AddressOf(const GStr& key) const {
  const auto found = association_.find(key);
  return found == association_.end() ? nullptr : &found->second;
}

void GUdpDevices::Expire(time_t now) {
  for (auto it = last_seen_.begin(); it != last_seen_.end();) {
    if (now - it->second > kUdpDeviceExpirySeconds) {
      // Must come before the next line, which destroys the key used here. The limit matches
      // IsActive: after 600 seconds of silence an entry still counts, after 601 it goes.
      association_.erase(it->first);
      it = last_seen_.erase(it);
    } else {
      ++it;
    }
  }
}
