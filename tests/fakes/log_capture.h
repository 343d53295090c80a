// The service log as service tests see it. ClearLoggedMessages starts (or
// restarts) the capture: from then on every message of every level goes to
// memory, through the log's console, and the tests read it back.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "service/log/service_log.h"

namespace log_capture_internal {

struct Buffer {
  char* data = nullptr;
  size_t size = 0;
  FILE* stream = nullptr;
};

inline Buffer& TheBuffer() {
  static Buffer buffer;
  return buffer;
}

}  // namespace log_capture_internal

inline void ClearLoggedMessages() {
  log_capture_internal::Buffer& buffer = log_capture_internal::TheBuffer();
  TheServiceLog().SetConsole(nullptr);
  if (buffer.stream != nullptr) fclose(buffer.stream);
  free(buffer.data);
  buffer = {};
  buffer.stream = open_memstream(&buffer.data, &buffer.size);
  TheServiceLog().SetConsole(buffer.stream);
  TheServiceLog().SetLevel(kLogTrace);
}

// True once ClearLoggedMessages started the capture.
inline bool LogCaptured() { return log_capture_internal::TheBuffer().stream != nullptr; }

// The messages since the capture started, oldest first, without their time
// stamps; a message of several lines is one entry.
inline std::vector<std::string> LoggedMessages() {
  log_capture_internal::Buffer& buffer = log_capture_internal::TheBuffer();
  std::vector<std::string> messages;
  if (buffer.stream == nullptr) return messages;
  fflush(buffer.stream);
  std::string text(buffer.data, buffer.size);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t stamp_end = line.find("] ");
    if (!line.empty() && line[0] == '[' && stamp_end != std::string::npos) {
      messages.push_back(line.substr(stamp_end + 2));
    } else if (!messages.empty()) {
      messages.back() += "\n" + line;
    }
    start = end + 1;
  }
  return messages;
}

// Number of messages that contain `text`.
inline int CountLogged(const std::string& text) {
  int count = 0;
  for (const std::string& m : LoggedMessages()) count += m.find(text) != std::string::npos;
  return count;
}
