// Delivery by FTP: each file is stored on the server of the section's URL,
// over a connection of its own (ftp_session.h), under the name the URL's path
// gives (ftp_remote_name.h); with "transfername" under a temporary name (the
// local time formatted with that strftime pattern) that is renamed to the
// file's own name once the upload is complete, so that the server never
// shows a partial file under the final name. "transfermode" "binary" (or
// "bin") sends the bytes as they are, ASCII (the default) turns line ends
// into CR LF on the wire; "passiveftp" makes the connection passive.
//
// The file is streamed from its open handle, so memory stays flat whatever
// its size. What happens becomes a status for the response actions, each
// failure after its own level-0 line (URLs with their password masked, the
// system text carrying the server's last reply):
//
//   200  stored (and renamed): the common ending, with an empty status text
//   999  "Cannot connect to %s: %s" (host, system text), or
//        "Cannot create request to %s: %s" (URL): the server refused the file
//   998  "In %s: sending of '%s' to %s failed.\n\t%s": the upload broke off,
//        or the server did not confirm it (a full disk)
//   997  "In %s: renaming from '%s' to '%s' failed.\n\t%s"
//
// Before connecting it logs "Connecting to ftp://%s:%d" at level 5.
#pragma once

#include <memory>

#include "service/config/section_config.h"
#include "service/delivery/delivery.h"

class GFtpDelivery final : public GDelivery {
 public:
  // `section` must outlive the delivery.
  explicit GFtpDelivery(const GSectionConfig& section) : section_(section) {}

  GDeliveryResult Deliver(GFileEntry& entry, platform::ExclusiveFile file) override;

 private:
  const GSectionConfig& section_;
};

std::unique_ptr<GDelivery> MakeFtpDelivery(const GSectionConfig& section);
