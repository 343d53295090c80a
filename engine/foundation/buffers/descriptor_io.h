// Reading, writing and seeking on a file descriptor for the data-file streams.
// Interrupted calls are retried; a failure raises W017 ("Error in
// Win32-function") naming "_read", "_write" or "_lseek" at "cstream", with the
// errno of the failed call as its Win32 code.
#pragma once

#include <cstddef>

// Up to `size` bytes; 0 only at the end of the file.
size_t ReadSome(int fd, char* buffer, size_t size);

// All `size` bytes: a write that stops short is retried with the rest, and a
// write that takes nothing (a full device) is a failure.
void WriteAll(int fd, const char* data, size_t size);

// Moves the file position back by `count` bytes.
void SeekBack(int fd, size_t count);
