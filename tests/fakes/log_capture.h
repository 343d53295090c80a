// The service log as service tests see it. ClearLoggedMessages starts (or
// restarts) the capture: from then on every message of every level goes to
// memory, through the log's console, and the tests read it back.
#pragma once

#include <stdio.h>

#include <mutex>
#include <string>
#include <vector>

#include "service/log/service_log.h"

namespace log_capture_internal {

// The log writes (and flushes) each line under its lock; the text it reaches
// is guarded on its own, so a test may read it while other threads log.
struct Buffer {
  std::mutex mutex;
  std::string text;
  FILE* stream = nullptr;
};

inline Buffer& TheBuffer() {
  static Buffer buffer;
  return buffer;
}

inline ssize_t Append(void* cookie, const char* data, size_t size) {
  Buffer& buffer = *static_cast<Buffer*>(cookie);
  std::lock_guard<std::mutex> guard(buffer.mutex);
  buffer.text.append(data, size);
  return static_cast<ssize_t>(size);
}

}  // namespace log_capture_internal

inline void ClearLoggedMessages() {
  log_capture_internal::Buffer& buffer = log_capture_internal::TheBuffer();
  TheServiceLog().SetConsole(nullptr);
  if (buffer.stream != nullptr) fclose(buffer.stream);
  {
    std::lock_guard<std::mutex> guard(buffer.mutex);
    buffer.text.clear();
  }
  buffer.stream = fopencookie(&buffer, "w", {nullptr, log_capture_internal::Append, nullptr, nullptr});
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
  std::string text;
  {
    std::lock_guard<std::mutex> guard(buffer.mutex);
    text = buffer.text;
  }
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
