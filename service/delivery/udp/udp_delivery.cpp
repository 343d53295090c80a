/*
 * Loads a file, looks up the listening section named by the URL's host and passes both to SendUdp,
 * whose status becomes the answer. The file is closed before the lookup, so it is not held open
 * while sending. A failed read settles the file, whereas an unknown section only postpones it.
 */
#include "service/delivery/udp/udp_delivery.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "platform/base/last_error.h"
#include "platform/time/clock.h"
#include "service/delivery/udp/udp_send.h"
#include "service/log/section_log.h"

namespace {

constexpr int kStatusCannotSend = 999;

bool ReadAll(int fd, std::string& bytes) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      // A signal can interrupt read before it has delivered anything; that is no failure, so the
      // read is repeated.
      if (errno == EINTR) continue;
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

GDeliveryResult GUdpDelivery::Deliver(GFileEntry& entry, platform::ExclusiveFile file) {
  std::string bytes;
  const bool read = ReadAll(file.fd(), bytes);
  // Saved before Close, which may change errno. The value has a meaning only when the read failed.
  const int read_error = errno;
  file.Close();
  if (!read) {
    platform::SetLastErrorFromErrno(read_error);
    section_log(kLogError, section_.name(), "cannot read '%s': %s", LogSafe(entry.name).c_str(),
                GetLastErrorText().c_str());
    return GDeliveryResult::Settled(kStatusCannotSend);
  }

  // Looked up anew for each file, because sections join and leave while the service runs. The
  // member lasts only as long as its section's membership, so the pointer is not kept beyond this
  // call.
  const GUdpSections::Member* via = sections_.Find(section_.destination.host);
  if (via == nullptr) {
    log_message(kLogError, "Error: UDP procotol references unknown section '%s'",
                LogSafe(section_.destination.host).c_str());
    return GDeliveryResult::Postponed();
  }
  return GDeliveryResult::Answered(SendUdp(*via, entry, bytes, counter_, platform::Now()), GStr());
}

std::unique_ptr<GDelivery> MakeUdpDelivery(const GSectionConfig& section) {
  return std::make_unique<GUdpDelivery>(section, TheUdpSections(), TheUdpPacketCounter());
}
