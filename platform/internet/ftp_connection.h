// An FTP client connection over libcurl, in the shape of Windows' FTP client:
// connect and log in, open a remote file for writing, write it piece by
// piece, close it, rename a file, disconnect.
//
// The upload of one file is one libcurl transfer (STOR) driven step by step:
// OpenFile runs it until the server has accepted STOR and the data connection
// stands, each Write hands it one piece, CloseFile ends the data and waits for
// the server's verdict. Rename and MakeDirectories send their commands on the
// same control connection. Nothing is held in memory but the piece in hand.
//
// Remote names are relative to the login directory; a name that begins with
// "/" is taken from the server's root. Names are bytes, sent as they are;
// one holding a carriage return or a line feed (which would end the command
// early and start another) is refused with ERROR_INVALID_NAME (123).
//
// Defaults are those of Windows' FTP client, where libcurl's differ: active
// mode (the server connects back, PORT or EPRT) unless passive is asked for;
// a proxy only when one is given (never from the environment), reached by a
// tunnel, without credentials. Time limits: 60 s to connect (and for the
// server to connect back in active mode), 900 s without any progress.
//
// Failures return false and set the thread's last error to an internet error
// (internet_errors.h); when the server's last reply refused, the error is
// ERROR_INTERNET_EXTENDED_ERROR (12003) and the reply (its lines joined by
// "\n", without CR LF) is the thread's last internet response
// (platform/base/internet_response.h), so the error text shows it.
//
// One connection serves one thread at a time; the library must be started
// (internet_library.h) while a connection exists.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

struct FtpEndpoint {
  std::string host;  // a name or an address, an IPv6 address in brackets
  int port = 21;
  std::string user;  // empty: anonymous
  std::string password;
  bool passive = false;
  std::string proxy;  // empty: a direct connection
};

class FtpConnection {
 public:
  FtpConnection();
  ~FtpConnection();  // Close()
  FtpConnection(const FtpConnection&) = delete;
  FtpConnection& operator=(const FtpConnection&) = delete;

  // Connects and logs in.
  bool Connect(const FtpEndpoint& endpoint);
  bool IsConnected() const;

  // Starts storing `remote_name`: true once the server is ready for its
  // data. In ASCII type (`binary` false) the data goes out in the network's
  // text form (network_text.h); in binary type as it is.
  bool OpenFile(const std::string& remote_name, bool binary);
  // Hands `length` bytes of the open file to the server.
  bool Write(const char* data, size_t length);
  // Ends the open file: true when the server confirmed that it stored it.
  bool CloseFile();

  // Renames `from` to `to` (RNFR, RNTO).
  bool Rename(const std::string& from, const std::string& to);
  // Creates the directories leading to `path` and `path` itself ("a/b":
  // "a", then "a/b"). Those that exist already, or cannot be made, are passed
  // over: whether the next command succeeds tells.
  bool MakeDirectories(const std::string& path);

  // Ends an open file unfinished and disconnects (QUIT).
  void Close();

 private:
  struct Transfer;
  std::unique_ptr<Transfer> transfer_;
};

}  // namespace platform
