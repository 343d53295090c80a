// Where the module's part of a request path begins.
//
// The module serves the paths below the <Location> prefixes that hand
// requests to it; the prefix is the request's script name and the rest its
// path info. Both come from httpd's decoded path (UTF-8) and go to the engine
// in its own text, Windows-1252, with "?" for what 1252 lacks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ScriptPath {
  std::string script_name;  // 1252
  std::string path_info;    // 1252
};

// Splits the decoded `path` at the longest of `prefixes` it begins with,
// where the prefix ends at a "/" of the path or at its end (a prefix's own
// trailing "/" does not count; "/" is the empty prefix). Without such a
// prefix the script name is "" and the path info the whole path.
ScriptPath SplitScriptPath(std::string_view path, const std::vector<std::string>& prefixes);
