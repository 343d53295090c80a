/*
 * Loops over reads and writes until the end of the data or an error, starting again after EINTR.
 * ReadAll collects in memory; CopyAll passes each block to WriteAll, and both go through the given
 * FileSystem.
 */
#include "platform/files/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/unique_fd.h"

namespace platform {

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return fd && ReadAll(fd.get(), bytes);
}

bool ReadAll(int fd, std::string& bytes) {
  // Collected apart from `bytes`, so that an error halfway leaves the caller's string alone.
  std::string result;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    result.append(buffer, static_cast<size_t>(n));
  }
  bytes = std::move(result);
  return true;
}

bool WriteAll(int fd, std::string_view bytes, FileSystem& files) {
  while (!bytes.empty()) {
    const ssize_t n = files.Write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After a short write the rest is tried again: 100 bytes with 60 taken leave 40 for the next
    // call.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool CopyAll(int from, int to, FileSystem& files) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = files.Read(from, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(to, std::string_view(buffer, static_cast<size_t>(n)), files)) return false;
  }
}

}  // namespace platform
