// What the foundation writes to the error log while a command runs (warnings
// about the input, failed waits) goes to the command's error stream instead.
#pragma once

#include <cstdio>

class ScopedCliErrorLog {
 public:
  explicit ScopedCliErrorLog(FILE* err);
  ~ScopedCliErrorLog();
  ScopedCliErrorLog(const ScopedCliErrorLog&) = delete;
  ScopedCliErrorLog& operator=(const ScopedCliErrorLog&) = delete;
};
