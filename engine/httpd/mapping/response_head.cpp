/*
 * Turns a status text and a block of header lines into a ResponseHead. ParseResponseHead resets
 * the head, has ParseStatus check the status, then gives each line to TakeField, which keeps
 * content type, chunking and closing in members of their own, drops Keep-Alive and appends the
 * other fields in order. The first line refused ends the parse with false and a partly filled
 * head, so the head counts only after true.
 */
#include "engine/httpd/mapping/response_head.h"

#include <algorithm>

#include "engine/httpd/mapping/http_tokens.h"

namespace {

using http_tokens::EqualNoCase;
using http_tokens::HasControl;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ParseStatus(std::string_view status, ResponseHead& head) {
  status = http_tokens::TrimBlanks(status);
  // A blank status is accepted and leaves the head's default status and status line.
  if (status.empty()) return true;
  if (status.size() < 3 || !std::all_of(status.begin(), status.begin() + 3, IsDigit)) return false;
  // "404" and "404 Not Found" pass; "4040" does not.
  if (status.size() > 3 && status[3] != ' ') return false;
  if (HasControl(status)) return false;
  head.status = (status[0] - '0') * 100 + (status[1] - '0') * 10 + (status[2] - '0');
  if (head.status < 100 || head.status > 599) return false;
  head.status_line = std::string(status);
  return true;
}

// One "Name: value" line.
bool TakeField(std::string_view line, ResponseHead& head) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = http_tokens::TrimBlanks(line.substr(colon + 1));
  if (!http_tokens::IsToken(name) || HasControl(value)) return false;
  if (EqualNoCase(name, "Content-Type")) {
    head.content_type = std::string(value);
  } else if (EqualNoCase(name, "Transfer-Encoding")) {
    head.chunked = http_tokens::ListHasToken(value, "chunked");
  } else if (EqualNoCase(name, "Connection")) {
    // Several Connection lines add up: one "close" is enough, and a later line cannot undo it.
    head.close_connection = head.close_connection || http_tokens::ListHasToken(value, "close");
  } else if (!EqualNoCase(name, "Keep-Alive")) {
    // The empty value needs its own test, as all_of is true for an empty range.
    if (EqualNoCase(name, "Content-Length") && (value.empty() || !std::all_of(value.begin(), value.end(), IsDigit))) {
      return false;
    }
    head.fields.emplace_back(std::string(name), std::string(value));
  }
  return true;
}

}  // namespace

bool ParseResponseHead(std::string_view status, std::string_view header_text, ResponseHead& head) {
  head = ResponseHead();
  if (!ParseStatus(status, head)) return false;
  while (!header_text.empty()) {
    const size_t end = header_text.find('\n');
    std::string_view line = header_text.substr(0, end);
    header_text.remove_prefix(end == std::string_view::npos ? header_text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // An empty line ends the head, so text after it fails the parse; a head that just stops
    // without one is accepted below.
    if (line.empty()) return header_text.empty();
    if (line.front() == ' ' || line.front() == '\t') return false;  // folded
    if (!TakeField(line, head)) return false;
  }
  return true;
}
