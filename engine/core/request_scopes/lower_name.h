// Variable names of the computed scopes are compared in lower case.
#pragma once

#include <cctype>
#include <string>

inline std::string LowerName(const char* name) {
  std::string lower(name ? name : "");
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return lower;
}
