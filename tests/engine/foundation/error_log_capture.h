// Collects what the foundation hands to the error log while it lives.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/hooks/error_log_sink.h"

// The sink is a plain function without an object, so the list and its mutex are static and shared
// by all instances: keep one alive at a time, as each new one clears the list.
class ErrorLogCapture {
 public:
  ErrorLogCapture() {
    Lines().clear();
    SetErrorLogSink(&Collect);
  }
  ~ErrorLogCapture() { SetErrorLogSink(nullptr); }

  // Returns a copy, so the caller can read it while more messages arrive.
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(Guard());
    return Lines();
  }

 private:
  static void Collect(const GStr& message) {
    std::lock_guard<std::mutex> lock(Guard());
    Lines().push_back(message.str());
  }
  static std::mutex& Guard() {
    static std::mutex guard;
    return guard;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};
