/*
 * Uploads one file per call in a fixed order: connect, open the remote file, send, close the local
 * file, rename if a temporary name was used. A step that fails logs its reason and returns a
 * settled status, which skips the later steps. Success is returned as answered, so its log line
 * comes from the common ending. The session is a local object, so its destructor closes the
 * connection on every way out.
 */
#include "service/delivery/ftp/ftp_delivery.h"

#include <sys/stat.h>

#include <cerrno>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "engine/foundation/time/gtime.h"
#include "platform/base/last_error.h"
#include "service/delivery/ftp/ftp_remote_name.h"
#include "service/delivery/ftp/ftp_session.h"
#include "service/log/section_log.h"
#include "service/log/url_mask.h"

namespace {

constexpr int kStatusCannotConnect = 999;
constexpr int kStatusSendFailed = 998;
constexpr int kStatusRenameFailed = 997;

// The session takes a null user as an anonymous login, which an empty string would not say. The
// pointer belongs to `text` and is good only while that lives unchanged.
const char* NullIfEmpty(const GStr& text) { return text.IsEmpty() ? nullptr : text.c_str(); }

// Sends the whole file to the open remote file and closes that.
bool SendFile(GFtpSession& session, platform::ExclusiveFile& file) {
  struct stat status;
  // The size is taken once: bytes appended later are not sent, and a file that has become shorter
  // by then makes Write fail.
  if (fstat(file.fd(), &status) != 0) {
    // Deliver builds its log line from the thread's last error, so errno has to be carried over.
    platform::SetLastErrorFromErrno(errno);
    return false;
  }
  // An empty file is stored without a write.
  return status.st_size > 0 ? session.Write(file.fd(), status.st_size) : session.CloseFile();
}

}  // namespace

GDeliveryResult GFtpDelivery::Deliver(GFileEntry& entry, platform::ExclusiveFile file) {
  const GUrlParts& url = section_.destination;
  const GStr shown_url = LogSafe(MaskUrlPassword(section_.url));
  log_message(kLogConnection, "Connecting to ftp://%s:%d", LogSafe(url.host).c_str(), url.port);
  GFtpSession session(url.host, url.port, NullIfEmpty(url.user), NullIfEmpty(url.password), section_.passiveftp);
  if (!session.IsConnected()) {
    log_message(kLogError, "Cannot connect to %s: %s", LogSafe(url.host).c_str(), LogSafe(GetLastErrorText()).c_str());
    return GDeliveryResult::Settled(kStatusCannotConnect);
  }

  const bool temporary = !section_.transfername.IsEmpty();
  const GStr final_name = FtpRemoteName(url.path, entry.name);
  // With the path "in/", the file "a.txt" and the pattern "%H%M%S.tmp", an upload at 14:05:09 goes
  // to "in/140509.tmp" and is then renamed to "in/a.txt".
  const GStr upload_name =
      temporary ? FtpRemoteName(url.path, GTime().Format(section_.transfername.c_str())) : final_name;
  if (!session.OpenFile(upload_name, section_.binary_transfer)) {
    log_message(kLogError, "Cannot create request to %s: %s", shown_url.c_str(), LogSafe(GetLastErrorText()).c_str());
    return GDeliveryResult::Settled(kStatusCannotConnect);
  }
  const bool sent = SendFile(session, file);
  file.Close();
  if (!sent) {
    section_log(kLogError, section_.name(), "sending of '%s' to %s failed.\n\t%s", LogSafe(entry.name).c_str(),
                shown_url.c_str(), LogSafe(GetLastErrorText()).c_str());
    return GDeliveryResult::Settled(kStatusSendFailed);
  }
  // When the rename fails, the complete upload stays on the server under its temporary name.
  if (temporary && !session.Rename(upload_name, final_name)) {
    section_log(kLogError, section_.name(), "renaming from '%s' to '%s' failed.\n\t%s", LogSafe(upload_name).c_str(),
                LogSafe(final_name).c_str(), LogSafe(GetLastErrorText()).c_str());
    return GDeliveryResult::Settled(kStatusRenameFailed);
  }
  return GDeliveryResult::Answered(kStatusDelivered, GStr());
}

std::unique_ptr<GDelivery> MakeFtpDelivery(const GSectionConfig& section) {
  return std::make_unique<GFtpDelivery>(section);
}
