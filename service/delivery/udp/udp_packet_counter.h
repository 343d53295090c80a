// The packet ids of the service's own UDP packets (files sent to devices,
// identification requests): one counter for the whole process that starts at
// 16705 (the bytes 0x41 0x41) and goes up by one per use. It passes over 0
// when it wraps: 0 is what a file that never went out by UDP holds, so an
// acknowledgement of packet 0 must match nothing.
//
// Used on the service's main thread only.
#pragma once

#include <cstdint>

class GUdpPacketCounter {
 public:
  static constexpr uint16_t kFirst = 16705;

  explicit GUdpPacketCounter(uint16_t first = kFirst) : next_(first == 0 ? 1 : first) {}

  uint16_t Next() {
    const uint16_t id = next_++;
    if (next_ == 0) next_ = 1;
    return id;
  }

 private:
  uint16_t next_;
};

// The process's counter.
GUdpPacketCounter& TheUdpPacketCounter();
