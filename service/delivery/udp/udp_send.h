// Sending one file to a device through a listening section's socket.
//
// A UDP send file has the datagram's layout in text:
//   1. the first row, up to the first line feed: the destination, a device
//      number in decimal or an address "a.b.c.d:port"; blanks, tabs, CR and
//      LF at its end are ignored, and so is the run of CR and LF after it;
//   2. the second row: its first character is the packet type;
//   3. after the line feed that ends the second row and the run of CR and LF
//      after it: the payload, to the end of the file, byte for byte.
// The destination must be active (heard of within the last 600 seconds,
// udp_devices.h). A device number goes to the address of the device's last
// packet with its number; an address goes there with device number 0.
//
// The file's packet id is given once, at its first sending, and kept for all
// its retries. A datagram that went out leaves the file awaiting the
// acknowledgement of that id from that address (GFileEntry::udp_ack_from):
// only that acknowledgement settles it (udp_sections.h).
#pragma once

#include <ctime>
#include <string_view>

#include "service/delivery/udp/udp_packet_counter.h"
#include "service/delivery/udp/udp_sections.h"
#include "service/queue/file_entry.h"

// What SendUdp answers.
enum : int {
  kUdpStatusSent = 100,          // the datagram went out; the acknowledgement gives 200 later
  kUdpStatusMalformed = 400,     // the file does not say where or what to send, or `via` has no socket
  kUdpStatusNotActive = 404,     // the device was not heard of within 600 seconds
  kUdpStatusSendFailed = 998,    // the socket refused the datagram
};

// Sends `file`, the contents of `entry`'s file, through the section `via` at
// `now`. Each status but 100 comes after a log line that says why:
//   level 1 "UDP sending via section '%s' is not possible - no socket!"
//   level 1 "Invalid format in file for UDP send: no first row"
//   level 1 "Device %s is not active!"
//   level 1 "Invalid format in file for UDP send: missing colon"
//   level 1 "Invalid UDP address - don't know where to send!"
//   level 1 "Invalid format in file for UDP send: missing second row"
//   level 0 "Socket send error %d: %s"
// and level 9 shows the contents, level 9 the device's address, level 5 the
// datagram sent ("Sending UDP packet to device %u (%s:%d), paylen=%d").
int SendUdp(const GUdpSections::Member& via, GFileEntry& entry, std::string_view file, GUdpPacketCounter& counter,
            time_t now);
