// One connection of the HTTP client to one server, the counterpart of a
// WinHTTP connection handle: libcurl handles kept from one request to the
// next, so that the TCP (and TLS) connection stays open between requests
// while the server keeps it, and with it what a proxy granted it.
//
// A request is a POST whose body is read from an open file while it is sent
// (memory stays flat whatever its size), with the caller's header lines. The
// answer is the status, its text, the content type and the body of the last
// response; redirects are followed (at most 10, never from https to http),
// cookies kept in the session (http_session.h). Proxy credentials are sent
// only in the scheme the request names, so the caller decides how a proxy's
// 407 is answered (proxy_schemes.h). Servers are reached over HTTP/1.1,
// with libcurl's "Expect: 100-continue" left out as WinHTTP does.
//
// TLS: the server's certificate is checked against the system's CA store,
// its name against the host, unless the caller asks to accept invalid ones.
// Time limits: 60 s to connect (name look-up included), then 900 s without
// any progress of sending or receiving.
//
// Failures set the thread's last error to an internet error
// (internet_errors.h): ERROR_WINHTTP_RESEND_REQUEST (12032) when a request
// over a connection kept from an earlier one found it closed before any
// answer came (the connection is dropped, so sending again opens a new one),
// 12037, 12038 or 12045 for a certificate out of date, of another host or of
// an unknown authority, ERROR_HANDLE_EOF (38) when the file ended before its
// size, an errno's error when it could not be read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/internet/http_session.h"
#include "platform/internet/proxy_schemes.h"

namespace platform {

struct HttpRequest {
  // The path and query ("/in/?filename=a.csv"): bytes that a request line
  // cannot carry (controls, blanks, "#", bytes above 0x7E ...) are sent
  // percent-encoded, all others as they are ("%xx" stays, "/../" too).
  std::string target;
  std::vector<std::string> headers;  // "Name: value", without line ends
  int body_fd = -1;                  // read by offset: the file's own offset is not moved
  int64_t body_size = 0;
  // The scheme of the session's proxy credentials; none: no credentials.
  ProxyScheme proxy_scheme = kProxySchemeNone;
};

struct HttpResponse {
  int status = 0;
  std::string status_text;   // as the status line has it, at most 256 bytes
  std::string content_type;  // at most 512 bytes; empty when there is none
  std::string body;
  bool proxy_challenged = false;  // it carried Proxy-Authenticate headers
  unsigned proxy_schemes = 0;     // the ProxyScheme bits they offer
};

enum class HttpOutcome {
  kAnswered,    // the response is filled in
  kNotCreated,  // the request could not be made (a URL libcurl refuses, no memory)
  kSendFailed,  // no answer came: connecting or sending failed, or the file
  kReadFailed,  // the answer began but could not be read whole
};

class HttpConnection {
 public:
  // A connection to `host` (a name or an address, an IPv6 address in
  // brackets) and `port`, over TLS when `secure`. Nothing is sent before the
  // first request. ok() tells whether the handles could be made.
  HttpConnection(std::shared_ptr<HttpSession> session, bool secure, const std::string& host, int port);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  bool ok() const;

  // Whether later requests accept a server certificate that fails its checks
  // (unknown authority, another host's name, out of date). False, with the
  // last error set, when the option cannot be set.
  bool AcceptInvalidCertificates(bool accept);

  // Sends `request` and reads the answer into `response`.
  HttpOutcome Send(const HttpRequest& request, HttpResponse& response);

 private:
  struct Transfer;
  std::shared_ptr<HttpSession> session_;
  std::unique_ptr<Transfer> transfer_;
};

}  // namespace platform
