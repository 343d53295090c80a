/*
 * Points descriptor 2 at an already unlinked temporary file, reads it back by offset with pread so
 * that later writes still append, and restores the saved descriptor on destruction, flushing
 * stderr before each step.
 */
#include "tests/fakes/capture_stderr.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

CaptureStderr::CaptureStderr() {
  char name[] = "/tmp/kestro-stderr-XXXXXX";
  file_ = mkstemp(name);
  unlink(name);
  fflush(stderr);
  saved_ = dup(2);
  dup2(file_, 2);
}

CaptureStderr::~CaptureStderr() {
  fflush(stderr);
  dup2(saved_, 2);
  close(saved_);
  close(file_);
}

std::string CaptureStderr::Text() {
  fflush(stderr);
  std::string text;
  char buffer[4096];
  for (off_t offset = 0;;) {
    const ssize_t got = pread(file_, buffer, sizeof buffer, offset);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    offset += got;
  }
  return text;
}
