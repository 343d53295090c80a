// Texts already reported, so that a report repeated after every request
// reaches the log once. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <unordered_set>

class OncePerText {
 public:
  // True the first time `text` is offered, false ever after.
  bool First(const std::string& text);

 private:
  std::mutex lock_;
  std::unordered_set<std::string> seen_;
};
