/*
 * Cuts the text at each "\n" in one pass, taking the rest as the last line when no break follows.
 * The lines are copies, so they may outlive the text.
 */
#include "engine/httpd/mapping/log_lines.h"

std::vector<std::string> LogLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    std::string shown;
    for (const char c : line) shown.append(c == '\t' ? std::string_view("  ") : std::string_view(&c, 1));
    lines.push_back(std::move(shown));
  }
  return lines;
}
