/*
 * Carries one upload over one FTP connection, on top of an internet library shared by the whole
 * process. The caller constructs the session, checks IsConnected, opens the remote file, ends it
 * with either Write or CloseFile, and may then rename it. OpenFile and Rename repair a missing
 * directory themselves; other failures go back to the caller through the thread's last error.
 */
#include "service/delivery/ftp/ftp_session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "engine/foundation/system/system_texts.h"
#include "platform/internet/internet_errors.h"
#include "platform/internet/internet_library.h"
#include "platform/base/last_error.h"
#include "service/config/service_settings.h"
#include "service/delivery/ftp/ftp_remote_name.h"
#include "service/delivery/ftp/ftp_speed_report.h"
#include "service/log/service_log.h"

namespace {

// Pieces of the file as they are read and handed over, as large as libcurl's
// upload buffer: larger ones measured no faster.
constexpr size_t kPieceSize = 64 * 1024;

std::unique_ptr<platform::InternetLibrary>& TheLibrary() {
  static std::unique_ptr<platform::InternetLibrary> library;
  return library;
}

void StartLibrary() {
  if (TheLibrary()) return;
  log_message(kLogConnection, "Initializing WinInet Library");
  auto library = std::make_unique<platform::InternetLibrary>();
  if (!library->ok()) throw GStr::Format("InternetOpen failed! Reason: %s\n", GetLastErrorText().c_str());
  // Stored only once it has started, so after a failure the holder stays empty and the next
  // session tries again.
  TheLibrary() = std::move(library);
}

// Reads up to `size` bytes, retrying interrupted and short reads: fewer only
// at the end of the file; -1 with errno set on failure.
ssize_t ReadPiece(int fd, char* buffer, size_t size) {
  // Bytes read before an interruption or a short read are kept, and the next read continues behind
  // them.
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Whether the last failure was the server's refusal (a missing directory is
// one), rather than a broken connection.
bool ServerRefused() { return platform::GetLastError() == platform::kErrorInternetExtendedError; }

}  // namespace

GFtpSession::GFtpSession(const GStr& host, int port, const char* user, const char* password, bool passive) {
  StartLibrary();
  platform::FtpEndpoint endpoint;
  endpoint.host = host.c_str();
  endpoint.port = port;
  // A null user or password leaves the endpoint's own default in place.
  if (user != nullptr) endpoint.user = user;
  if (password != nullptr) endpoint.password = password;
  endpoint.passive = passive;
  endpoint.proxy = TheServiceSettings().proxy.c_str();
  // No result is checked here, since a constructor cannot return one; the caller has to ask
  // IsConnected.
  connection_.Connect(endpoint);
}

GFtpSession::~GFtpSession() { Close(); }

bool GFtpSession::IsConnected() const { return connection_.IsConnected(); }

bool GFtpSession::OpenFile(const GStr& remote_name, bool binary) {
  if (connection_.OpenFile(remote_name.c_str(), binary)) return true;
  const GStr directory = FtpRemoteDirectory(remote_name);
  // A second try makes sense only if there is a directory to make and the server itself said no;
  // over a broken connection it would just fail again.
  if (directory.IsEmpty() || !ServerRefused()) return false;
  // The result is ignored, because the second open decides whether the name can be used.
  connection_.MakeDirectories(directory.c_str());
  return connection_.OpenFile(remote_name.c_str(), binary);
}

bool GFtpSession::Write(int fd, int64_t length) {
  std::vector<char> piece(kPieceSize);
  GFtpSpeedReport report(length);
  int64_t sent = 0;
  while (sent < length) {
    // A file of 150000 bytes goes out as pieces of 65536, 65536 and 18928 bytes.
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(length - sent, kPieceSize));
    const ssize_t got = ReadPiece(fd, piece.data(), wanted);
    if (got < 0) {
      platform::SetLastErrorFromErrno(errno);
      return false;
    }
    // The file ended before `length` bytes were read. Returning without CloseFile leaves the
    // remote file unfinished, for Close to break off.
    if (got == 0) {
      platform::SetLastError(platform::kErrorHandleEof);
      return false;
    }
    if (!connection_.Write(piece.data(), static_cast<size_t>(got))) return false;
    sent += got;
    report.Progress(sent);
  }
  return connection_.CloseFile();
}

bool GFtpSession::CloseFile() { return connection_.CloseFile(); }

bool GFtpSession::Rename(const GStr& from, const GStr& to) {
  if (connection_.Rename(from.c_str(), to.c_str())) return true;
  const GStr directory = FtpRemoteDirectory(to);
  // If both names share a directory, the upload has already been stored there, so making it could
  // not help.
  if (directory.IsEmpty() || directory == FtpRemoteDirectory(from) || !ServerRefused()) return false;
  connection_.MakeDirectories(directory.c_str());
  return connection_.Rename(from.c_str(), to.c_str());
}

void GFtpSession::Close() { connection_.Close(); }

// Does nothing when no session ever started the library; a session opened afterwards would start
// it anew.
void close_wininet() { TheLibrary().reset(); }
