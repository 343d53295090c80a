// The head of the last response of one request, read line by line as the
// lines come in: a status line ("HTTP/1.1 407 Proxy Authentication
// Required") begins a new response and forgets the one before (a redirect, a
// challenge, an interim "100 Continue"). Of a head it keeps what the HTTP
// sender reports: the status text (at most 256 bytes), the Content-Type
// value (at most 512 bytes) and the values of the Proxy-Authenticate headers.
// Header names are compared without regard to case; values lose the blanks
// around them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

class HttpResponseHead {
 public:
  // Takes one line, with or without its line end. Returns true when the line
  // began a new response.
  bool Take(const char* line, size_t length);

  const std::string& status_text() const { return status_text_; }
  const std::string& content_type() const { return content_type_; }
  const std::vector<std::string>& proxy_challenges() const { return proxy_challenges_; }

 private:
  std::string status_text_;
  std::string content_type_;
  std::vector<std::string> proxy_challenges_;
};

}  // namespace platform
