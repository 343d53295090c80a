/*
 * Splits header lines into the few fields that HttpConnection reports, keeping only those that
 * follow the latest status line. Callers feed the lines to Take in order of arrival and read the
 * accessors afterwards.
 */
#include "platform/internet/http_response_head.h"

#include <strings.h>

namespace platform {
namespace {

constexpr size_t kStatusTextLimit = 256;
constexpr size_t kContentTypeLimit = 512;

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

bool IsHeader(const std::string& name, const char* wanted) { return strcasecmp(name.c_str(), wanted) == 0; }

}  // namespace

bool HttpResponseHead::Take(const char* line, size_t length) {
  std::string text(line, length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.compare(0, 5, "HTTP/") == 0) {
    // "HTTP/1.1 200 OK": the text follows the code; HTTP/2 has none.
    const size_t code = text.find(' ');
    // In "HTTP/1.1 407 Proxy" the spaces stand at 8 and 12, so the text starts at 13; without a
    // second space it is left empty.
    const size_t reason = code == std::string::npos ? code : text.find(' ', code + 1);
    status_text_ = reason == std::string::npos ? std::string() : text.substr(reason + 1, kStatusTextLimit);
    content_type_.clear();
    proxy_challenges_.clear();
    return true;
  }
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string name = Trimmed(text.substr(0, colon));
  if (IsHeader(name, "Content-Type")) {
    content_type_ = Trimmed(text.substr(colon + 1)).substr(0, kContentTypeLimit);
  } else if (IsHeader(name, "Proxy-Authenticate")) {
    // Each such header adds an entry, whereas a repeated Content-Type replaces the earlier one.
    proxy_challenges_.push_back(Trimmed(text.substr(colon + 1)));
  }
  return false;
}

}  // namespace platform
