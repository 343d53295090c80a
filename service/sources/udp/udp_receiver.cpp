/*
 * Decides what becomes of a datagram: refused, dropped, matched to a waiting file, or stored and
 * answered. OnDatagram runs the checks in a fixed order, from the sender's permission through
 * length and type, before Store writes the file and Reply acknowledges it. Only then is the device
 * noted, so a datagram that was not stored leaves the device maps untouched. Replies leave through
 * the link, which also holds those maps.
 */
#include "service/sources/udp/udp_receiver.h"

#include <cerrno>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "platform/base/last_error.h"
#include "platform/net/socket_errors.h"
#include "platform/time/clock.h"
#include "service/log/section_log.h"

// The pointers in `parts` are dereferenced here, so none may be null.
GUdpReceiver::GUdpReceiver(const GSectionConfig& section, GUdpLink& link, const GUdpReceiverParts& parts)
    : section_(section),
      link_(link),
      sections_(*parts.sections),
      counter_(*parts.counter),
      files_(section.source.directory, *parts.file_system) {
  allowfrom_.Add(section.allowfrom.c_str());
}

void GUdpReceiver::OnDatagram(std::string_view received, size_t size, const GUdpAddress& from) {
  // Comes before Log, so that the payload of a refused sender does not reach the log.
  if (!Allowed(from)) return;
  Log(received, from);
  const GStr sender = from.Text();
  GUdpHeader header;
  // Log has already reported a datagram too short for a header, at the detail level.
  if (!DecodeUdpHeader(received, &header)) return;
  if (size > received.size()) {
    section_log(kLogDetection, section_.name(), "Socket callback error: %s",
                GetErrorText(platform::kWsaMessageTooLong).c_str());
    section_log(kLogDetection, section_.name(),
                "UDP packet of %zu bytes from %s is longer than %zu bytes: neither acknowledged nor stored", size,
                sender.c_str(), kUdpReceiveBufferSize);
    return;
  }
  // Returns before Reply and Note: an acknowledgement is not itself acknowledged, and it does not
  // refresh the device.
  if (header.type == kUdpAck) {
    sections_.Acknowledge(header.packet_id, from, section_.name());
    return;
  }

  if (header.type == '\r' || header.type == '\n') {
    // A line break ends the type's row of the file: stored, the type would be
    // forwarded as the payload's first byte, or not at all.
    section_log(kLogDetection, section_.name(),
                "UDP packet from %s has a line break for its type: neither acknowledged nor stored", sender.c_str());
    return;
  }
  const std::string_view payload = received.substr(kUdpHeaderSize);
  // A poll skips Store and goes straight to the reply. For other types a failed Store ends here,
  // so the device gets no acknowledgement for data that was not kept.
  if (header.type != kUdpPoll && !Store(header, payload, sender)) return;
  Reply(from, GUdpHeader{header.device, header.packet_id, kUdpAck}, "ACK");

  const GUdpDevices::Noted noted = link_.devices().Note(header.device, sender, header.type, platform::Now());
  if (!noted.moved_from.IsEmpty()) {
    section_log(kLogDetection, section_.name(), "UDP device %u moved from %s to %s", header.device,
                noted.moved_from.c_str(), sender.c_str());
  }
  if (!noted.known) {
    section_log(kLogAction, section_.name(), "Unidentified UDP device - sending identification request");
    // The request starts an exchange of its own, hence a fresh packet id instead of the echoed
    // one.
    Reply(from, GUdpHeader{header.device, counter_.Next(), kUdpIdentificationRequest}, "Q");
  }
}

// An empty list admits every sender. Otherwise only a Check result of exactly 1 does.
bool GUdpReceiver::Allowed(const GUdpAddress& from) {
  // Only the list's own entries decide: a host it does not mention may not send.
  if (allowfrom_.entries().empty() || allowfrom_.Check(from.IpText().c_str()) == 1) return true;
  section_log(kLogDetection, section_.name(), "UDP packet from %s refused: the sender is not allowed by 'allowfrom'",
              from.Text().c_str());
  return false;
}

void GUdpReceiver::Log(std::string_view received, const GUdpAddress& from) {
  // Spares the decoding and formatting of every packet when the detail level is off.
  if (!TheServiceLog().IsEnabled(kLogDetail)) return;
  const GStr ip = from.IpText();
  GUdpHeader header;
  if (!DecodeUdpHeader(received, &header)) {
    section_log(kLogDetail, section_.name(), "Got only %d bytes of UDP data from %s:%d",
                static_cast<int>(received.size()), ip.c_str(), from.port);
    return;
  }
  section_log(kLogDetail, section_.name(), "UDP packet from device %u (%s:%d): %s %s", header.device, ip.c_str(),
              from.port, LogSafe(GStr(&header.type, 1)).c_str(),
              LogSafe(GStr(received.substr(kUdpHeaderSize))).c_str());
}

bool GUdpReceiver::Store(const GUdpHeader& header, std::string_view payload, const GStr& sender) {
  // The first row names the device, or the sender's address when the device number is 0. Device 17
  // with type "D" and payload "x" gives a file of "17", "D" and "x" on three rows.
  const GStr rows = header.device != 0 ? GStr::Format("%u\n", header.device) : sender + "\n";
  std::string header_rows = rows.str();
  header_rows += header.type;
  header_rows += '\n';
  if (!files_.Write(header_rows, payload).IsEmpty()) return true;
  // Write leaves the cause in errno, so this must come before any call that could change it.
  platform::SetLastErrorFromErrno(errno);
  section_log(kLogError, section_.name(), "Cannot store the UDP packet from %s in '%s': %s", sender.c_str(),
              LogSafe(section_.source.directory).c_str(), GetLastErrorText().c_str());
  return false;
}

// A failed send is only logged and not repeated here; a file already stored stays.
void GUdpReceiver::Reply(const GUdpAddress& to, const GUdpHeader& header, const char* what) {
  if (link_.Send(to, EncodeUdpDatagram(header))) return;
  section_log(kLogError, section_.name(), "Socket send %s error: %s", what, GetLastErrorText().c_str());
}
