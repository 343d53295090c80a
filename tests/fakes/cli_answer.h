// What `strovane-cli request` printed, read as a client reads an answer: the
// status line and the body, a chunked body taken apart.
#pragma once

#include <string>

#include "tests/fakes/http_body_decoding.h"

struct CliAnswer {
  std::string status_line;
  std::string head;  // the status line and the header lines, each ending in CRLF
  std::string body;
  bool HasHeader(const std::string& line) const { return head.find("\r\n" + line + "\r\n") != std::string::npos; }
};

// Output without a blank line after the head is all status line.
inline CliAnswer ReadCliAnswer(const std::string& output) {
  const size_t end = output.find("\r\n\r\n");
  if (end == std::string::npos) return CliAnswer{output, output, ""};
  const std::string head = output.substr(0, end + 2);
  const std::string body = output.substr(end + 4);
  const bool chunked = head.find("\r\nTransfer-Encoding: chunked\r\n") != std::string::npos;
  return CliAnswer{head.substr(0, head.find("\r\n")), head, chunked ? Dechunk(body) : body};
}
