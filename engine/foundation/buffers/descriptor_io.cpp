/*
 * Wraps read, write and lseek so that callers see either success or a thrown engine error, never
 * an errno to check.
 */
#include "engine/foundation/buffers/descriptor_io.h"

#include <errno.h>
#include <unistd.h>

#include "engine/foundation/errors/assertion.h"
#include "platform/base/last_error.h"

namespace {

[[noreturn]] void Fail(const char* function, int err, int line) {
  platform::SetLastErrorFromErrno(err);
  ThrowWinError(function, "cstream", line);
}

}  // namespace

size_t ReadSome(int fd, char* buffer, size_t size) {
  for (;;) {
    const ssize_t count = read(fd, buffer, size);
    if (count >= 0) return static_cast<size_t>(count);
    if (errno != EINTR) Fail("_read", errno, __LINE__);
  }
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t count = write(fd, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) Fail("_write", errno, __LINE__);
    // Zero progress would otherwise loop forever; ENOSPC stands in because write set no errno.
    if (count == 0) Fail("_write", ENOSPC, __LINE__);
    data += count;
    size -= static_cast<size_t>(count);
  }
}

void SeekBack(int fd, size_t count) {
  // The cast precedes the negation because size_t is unsigned. A zero count skips lseek, so
  // unseekable descriptors pass.
  if (count > 0 && lseek(fd, -static_cast<off_t>(count), SEEK_CUR) < 0) Fail("_lseek", errno, __LINE__);
}
