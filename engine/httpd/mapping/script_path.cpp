/*
 * Matches and cuts the path as UTF-8 bytes and converts the two halves only afterwards, since
 * sizes may differ in 1252.
 */
#include "engine/httpd/mapping/script_path.h"

#include "platform/text/codepage.h"

namespace {

std::string_view WithoutTrailingSlashes(std::string_view prefix) {
  while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
  return prefix;
}

bool StartsPath(std::string_view path, std::string_view prefix) {
  // "/app" matches "/app" and "/app/x" but not "/apple"; the size test keeps the index inside the
  // path.
  return path.substr(0, prefix.size()) == prefix && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

}  // namespace

ScriptPath SplitScriptPath(std::string_view path, const std::vector<std::string>& prefixes) {
  std::string_view best;
  for (const std::string& prefix : prefixes) {
    const std::string_view candidate = WithoutTrailingSlashes(prefix);
    if (candidate.size() > best.size() && StartsPath(path, candidate)) best = candidate;
  }
  return {platform::Utf8ToCp1252(best), platform::Utf8ToCp1252(path.substr(best.size()))};
}
