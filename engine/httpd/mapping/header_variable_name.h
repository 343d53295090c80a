// The server variable under which a request header reaches an extension.
#pragma once

#include <string>
#include <string_view>

// The variable a request header answers to: "HTTP_" and its name in capitals
// with "-" as "_" ("User-Agent" answers "HTTP_USER_AGENT").
std::string HeaderVariableName(std::string_view header_name);
