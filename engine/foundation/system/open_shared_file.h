// Opening a file that other writers and readers may hold open at the same time.
#pragma once

#include <cstdio>
#include <functional>

#include "engine/foundation/text/gstr.h"

// Who owns a file that the open makes.
enum class NewFileOwner {
  kCaller,
  // When the caller runs as root and the file's directory belongs to another
  // account: that account (the directory's owner and group). A log that a
  // command run as root starts stays one that the instance's host, which
  // runs as the directory's owner, can go on writing.
  kDirectoryOwner,
};

// Opens `path` (engine text, converted to UTF-8 for the file system) with the
// fopen `mode`. While the process has too many files open the open is
// retried, after `wait_before_retry` (one second unless given), at most 32
// attempts in all; any other failure ends at once. Null on failure, with the
// thread's last error set.
FILE* OpenSharedFile(const GStr& path, const char* mode,
                     const std::function<void()>& wait_before_retry = nullptr,
                     NewFileOwner owner = NewFileOwner::kCaller);
