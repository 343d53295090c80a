// Captures what the process writes to standard error (file descriptor 2)
// while the guard lives.
#pragma once

#include <string>

class CaptureStderr {
 public:
  CaptureStderr();
  ~CaptureStderr();
  CaptureStderr(const CaptureStderr&) = delete;
  CaptureStderr& operator=(const CaptureStderr&) = delete;

  // Everything written so far.
  std::string Text();

 private:
  int saved_ = -1;
  int file_ = -1;
};
