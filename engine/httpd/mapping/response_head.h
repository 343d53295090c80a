// The status and header text an extension sends, checked and sorted for a
// host that frames responses itself.
//
// The status text is "200 OK" (a code from 100 to 599, then an optional
// reason); none at all means "200 OK". The header text holds lines
// "Name: value", each ended by CR LF (or LF), optionally closed by an empty
// line. Nothing of it reaches the client unchecked: a malformed status, a
// line without a token name and a colon, a folded line, a value with a
// control character, a Content-Length that is no number, or text after the
// closing empty line make the whole head refused.
//
// The fields that are the host's business are taken out of the list:
// "Content-Type" (the host sets it its own way), "Transfer-Encoding" (the
// host frames the body itself; "chunked" says that the body comes framed),
// "Connection" ("close" asks to close the connection after the response) and
// "Keep-Alive".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ResponseHead {
  int status = 200;
  std::string status_line = "200 OK";  // as sent, without blanks around it
  std::string content_type;            // "" when none was sent
  bool chunked = false;                // the body comes in chunk framing
  bool close_connection = false;
  std::vector<std::pair<std::string, std::string>> fields;  // the others, in order
};

// Parses `status` and `header_text` into `head`; false when they are refused.
bool ParseResponseHead(std::string_view status, std::string_view header_text, ResponseHead& head);
