// One FTP connection for the delivery of one file (platform/internet/
// ftp_connection.h): connect and log in, store the file under a remote name,
// rename it, close.
//
// The first session of the process starts the internet library and keeps it
// until close_wininet at shut-down, logging "Initializing WinInet Library" at
// level 5; a library that cannot start is thrown as "InternetOpen failed!
// Reason: %s\n", which stops the service. Sessions connect directly, or
// through the service's "Proxy" when one is set (without its credentials).
//
// Remote directories that a name needs and the server lacks are made on
// demand: when opening or renaming to a name in a directory fails, the
// directories are created and the call is tried once more.
//
// Failures return false with the thread's last error set, whose text
// (GetLastErrorText) carries the server's last reply when it refused.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/text/gstr.h"
#include "platform/internet/ftp_connection.h"

class GFtpSession {
 public:
  // Connects to `host` (as in a URL) and `port` and logs in as `user` with
  // `password`, anonymously when `user` is null; actively unless `passive`.
  // IsConnected() tells whether it did.
  GFtpSession(const GStr& host, int port, const char* user, const char* password, bool passive);
  ~GFtpSession();  // Close()
  GFtpSession(const GFtpSession&) = delete;
  GFtpSession& operator=(const GFtpSession&) = delete;

  bool IsConnected() const;

  // Opens `remote_name` for writing, in binary or ASCII type.
  bool OpenFile(const GStr& remote_name, bool binary);
  // Sends `length` bytes read from `fd` (from its current offset) to the
  // open file, in pieces, with speed reports (ftp_speed_report.h), then
  // closes the remote file: true when all arrived and the server confirmed.
  // A file that ends early fails with ERROR_HANDLE_EOF (38).
  bool Write(int fd, int64_t length);
  // Closes the open remote file without writing to it (an empty file): true
  // when the server confirmed it.
  bool CloseFile();
  bool Rename(const GStr& from, const GStr& to);
  // Closes an open remote file unfinished, then the connection.
  void Close();

 private:
  platform::FtpConnection connection_;
};

// Stops the internet library that the first session started (at shut-down).
void close_wininet();
