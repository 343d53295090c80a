// Opening a file that other writers and readers may hold open at the same time.
#pragma once

#include <cstdio>
#include <functional>

#include "engine/foundation/text/gstr.h"

// Opens `path` (engine text, converted to UTF-8 for the file system) with the
// fopen `mode`. While the process has too many files open the open is
// retried, after `wait_before_retry` (one second unless given), at most 32
// attempts in all; any other failure ends at once. Null on failure, with the
// thread's last error set.
FILE* OpenSharedFile(const GStr& path, const char* mode,
                     const std::function<void()>& wait_before_retry = nullptr);
