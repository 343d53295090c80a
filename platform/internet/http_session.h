// The process-wide part of the HTTP client, the counterpart of a WinHTTP
// session: libcurl started, the user agent, the proxy with its credentials,
// and what every connection of the process shares: name look-ups, TLS
// sessions to resume, and cookies (a cookie a server sets is sent back to
// it on later requests, by any connection, for the life of the session).
//
// Connections (http_connection.h) hold the session they were made with, so
// it lasts until its last connection is gone, whoever lets go of it first.
// Everything runs on one thread at a time (the service's main thread).
#pragma once

#include <memory>
#include <string>

namespace platform {

struct HttpSessionOptions {
  std::string agent;           // the User-Agent header
  std::string proxy;           // empty: direct connections, never a proxy from the environment
  std::string proxy_user;      // sent only when a proxy asks for credentials
  std::string proxy_password;
};

class HttpSession {
 public:
  // Starts libcurl and makes the shared parts; ok() tells whether it could,
  // the thread's last error set when not.
  explicit HttpSession(HttpSessionOptions options);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  bool ok() const;
  const HttpSessionOptions& options() const { return options_; }

 private:
  friend class HttpConnection;
  struct Shared;

  HttpSessionOptions options_;
  std::unique_ptr<Shared> shared_;
};

}  // namespace platform
