/*
 * Builds the name byte by byte in plain ASCII, whatever the locale; bytes other than "-" and small
 * letters are copied unchanged.
 */
#include "engine/httpd/mapping/header_variable_name.h"

std::string HeaderVariableName(std::string_view header_name) {
  std::string name = "HTTP_";
  name.reserve(name.size() + header_name.size());
  for (char c : header_name) {
    if (c == '-') c = '_';
    else if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    name.push_back(c);
  }
  return name;
}
