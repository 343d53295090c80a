/*
 * Turns a file's text into one datagram and sends it through a listening section's link. The first
 * row names the device, the first character of the second row is the packet type, and the rest
 * after that row is the payload. Each failed check logs its reason and returns a status. The entry
 * gets its packet id before the checks, but the address expected to acknowledge only after a
 * successful send.
 */
#include "service/delivery/udp/udp_send.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "platform/base/last_error.h"
#include "service/delivery/udp/udp_datagram.h"
#include "service/log/service_log.h"

namespace {

// The longest address text a device number maps to.
constexpr int kMaxAddressText = 63;

size_t SkipLineBreaks(std::string_view text, size_t at) {
  while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
  return at;
}

// Trimming the end also removes the '\r' of a CRLF file, so the row matches the device maps' keys
// with either line ending.
GStr FirstRow(std::string_view file, size_t line_feed) {
  GStr row(file.substr(0, line_feed));
  row.TrimRight(" \t\r\n");
  return row;
}

int Malformed(const char* what) {
  log_message(kLogDetection, "Invalid format in file for UDP send: %s", what);
  return kUdpStatusMalformed;
}

}  // namespace

int SendUdp(const GUdpSections::Member& via, GFileEntry& entry, std::string_view file, GUdpPacketCounter& counter,
            time_t now) {
  // A file that already has an id keeps it, so a repeated send goes out under the same number and
  // a late acknowledgement of the earlier one still carries it.
  if (entry.packet_id == 0) entry.packet_id = counter.Next();
  if (via.link == nullptr) {
    log_message(kLogDetection, "UDP sending via section '%s' is not possible - no socket!",
                LogSafe(via.name).c_str());
    return kUdpStatusMalformed;
  }
  // Asked first so that the whole file is not copied and escaped when tracing is off.
  if (TheServiceLog().IsEnabled(kLogTrace)) {
    log_message(kLogTrace, "Contents of UDP file to send (len=%d):\n%s", static_cast<int>(file.size()),
                LogSafe(GStr(file)).c_str());
  }

  const size_t first_end = file.find('\n');
  if (first_end == std::string_view::npos) return Malformed("no first row");
  const GStr row = FirstRow(file, first_end);
  GUdpDevices& devices = via.link->devices();
  // The row is used as a key exactly as written: "7" finds device 7 but "007" does not, since Note
  // stores numbers without leading zeros.
  if (!devices.IsActive(row, now)) {
    log_message(kLogDetection, "Device %s is not active!", LogSafe(row).c_str());
    return kUdpStatusNotActive;
  }

  uint16_t device = 0;
  GStr address_text;
  // An associated address means the row is a device number, whose key was made from 16 bits, so
  // the cast loses nothing. Otherwise the row must itself be an address, and the header carries
  // device 0.
  if (const GStr* associated = devices.AddressOf(row)) {
    device = static_cast<uint16_t>(strtoul(row.c_str(), nullptr, 10));
    address_text = associated->Left(kMaxAddressText);
    log_message(kLogTrace, "Device %s maps to destination %s", LogSafe(row).c_str(), address_text.c_str());
  } else if (row.Find(':') < 0) {
    return Malformed("missing colon");
  } else {
    address_text = row;
  }
  GUdpAddress to;
  if (!GUdpAddress::Parse(address_text, &to)) {
    log_message(kLogDetection, "Invalid UDP address - don't know where to send!");
    return kUdpStatusMalformed;
  }

  // In "7\r\nD\r\nhello" the first row ends at 2, the second starts at 3 with type 'D' and ends at
  // 5, and the payload "hello" starts at 6. Line breaks right after either row are skipped, so a
  // payload cannot begin with one.
  const size_t second_start = SkipLineBreaks(file, first_end + 1);
  const size_t second_end = file.find('\n', second_start);
  // The second row needs its line feed even when no payload follows. This check also ensures that
  // file[second_start] below lies inside the file.
  if (second_end == std::string_view::npos) return Malformed("missing second row");
  const std::string_view payload = file.substr(SkipLineBreaks(file, second_end + 1));

  const GUdpHeader header{device, entry.packet_id, file[second_start]};
  log_message(kLogConnection, "Sending UDP packet to device %u (%s), paylen=%d", device, to.Text().c_str(),
              static_cast<int>(payload.size()));
  if (!via.link->Send(to, EncodeUdpDatagram(header, payload))) {
    // Fetched before logging, which might change the thread's last error.
    const uint32_t error = platform::GetLastError();
    log_message(kLogError, "Socket send error %u: %s", error, GetErrorText(error).c_str());
    return kUdpStatusSendFailed;
  }
  entry.udp_ack_from = to.Key();
  return kUdpStatusSent;
}
