/*
 * Builds the text of a systemd unit from a description and a command line. Control characters are
 * refused first, since a newline in a value would start a new unit line. Each command word is then
 * kept bare or quoted and joined into ExecStart, and a single refused word makes the whole result
 * null.
 */
#include "platform/service/systemd_unit.h"

#include <ctype.h>

namespace platform {
namespace {

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool IsPlainWord(const std::string& word) {
  // An empty argument must be quoted as "" or it would vanish from the command line.
  if (word.empty()) return false;
  for (unsigned char c : word) {
    if (!isalnum(c) && c != '-' && c != '_' && c != '.' && c != '/') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> QuoteExecWord(const std::string& word) {
  if (HasControlCharacter(word)) return std::nullopt;
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '\\' || c == '"') quoted += '\\';
    // Doubling keeps systemd from expanding the character: the word 50% is written "50%%".
    if (c == '%' || c == '$') quoted += c;
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::optional<std::string> SystemdUnitText(const std::string& description,
                                           const std::vector<std::string>& command) {
  if (HasControlCharacter(description) || command.empty()) return std::nullopt;
  std::string exec_line;
  for (const std::string& word : command) {
    // The program is always quoted, so that its path reads the same with or without blanks.
    std::optional<std::string> quoted =
        exec_line.empty() || !IsPlainWord(word) ? QuoteExecWord(word) : std::optional<std::string>(word);
    if (!quoted) return std::nullopt;
    if (!exec_line.empty()) exec_line += ' ';
    exec_line += *quoted;
  }
  std::string escaped_description;
  for (char c : description) {
    escaped_description += c;
    // Only "%" is doubled here, because systemd expands "$" variables in command lines, not in
    // Description.
    if (c == '%') escaped_description += '%';
  }
  return "[Unit]\n"
         "Description=" + escaped_description + "\n"
         "After=network-online.target\n"
         "Wants=network-online.target\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "NotifyAccess=main\n"
         "ExecStart=" + exec_line + "\n"
         "TimeoutStopSec=" + std::to_string(kServiceStopTimeoutSeconds) + "\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

}  // namespace platform
