/*
 * Tests and trims short pieces of header text byte by byte, in ASCII and whatever the locale. The
 * functions keep no state, and a view TrimBlanks returns points into the caller's text, which must
 * outlive it.
 */
#include "engine/httpd/mapping/http_tokens.h"

#include <algorithm>

namespace http_tokens {

bool IsTokenChar(unsigned char c) noexcept {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61); no byte but a letter lands in the range a
  // to z.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsToken(std::string_view text) noexcept {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return IsTokenChar(static_cast<unsigned char>(c)); });
}

std::string_view TrimBlanks(std::string_view text) noexcept {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool HasControl(std::string_view text) noexcept {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // without this cast.
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7F;
  });
}

bool EqualNoCase(std::string_view a, std::string_view b) noexcept {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// For "gzip, Chunked;q=1" and "chunked", "gzip" differs, then " Chunked;q=1" is cut to "Chunked"
// and matches.
bool ListHasToken(std::string_view list, std::string_view token) noexcept {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    // A coding or option may carry parameters (";q=1"): only its name counts.
    item = TrimBlanks(item.substr(0, item.find(';')));
    if (EqualNoCase(item, token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace http_tokens
