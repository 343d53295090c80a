// How often a text holds a part (overlapping matches count), for tests that
// read logs and traces.
#pragma once

#include <string>

inline int CountOccurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}
