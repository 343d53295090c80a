/*
 * Implements the FileSystem interface as thin wrappers over the system calls, turning their
 * results into bool, byte counts or UniqueFd and leaving errno for the caller. LinkFile is the one
 * with a fallback, a second way of linking. Callers reach the one shared object through
 * RealFileSystem.
 */
#include "platform/files/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

namespace platform {
namespace {

// The value an xattr call of `length` bytes left in `buffer`; false, errno
// kept, when it failed.
bool Attribute(ssize_t length, const char* buffer, std::string& value) {
  if (length < 0) return false;
  // The length decides, not a terminator: attribute values need not have one and may contain null
  // bytes.
  value.assign(buffer, static_cast<size_t>(length));
  return true;
}

class RealFiles final : public FileSystem {
 public:
  UniqueFd Open(const std::string& path, int flags, mode_t mode) override {
    return UniqueFd(::open(path.c_str(), flags, mode));
  }
  ssize_t Read(int fd, void* buffer, size_t size) override { return ::read(fd, buffer, size); }
  ssize_t Write(int fd, const void* data, size_t size) override { return ::write(fd, data, size); }
  bool Sync(int fd) override { return ::fsync(fd) == 0; }
  bool FileStatus(int fd, struct stat& status) override { return ::fstat(fd, &status) == 0; }
  bool Status(const std::string& path, struct stat& status) override { return ::stat(path.c_str(), &status) == 0; }
  bool LinkStatus(const std::string& path, struct stat& status) override {
    return ::lstat(path.c_str(), &status) == 0;
  }
  bool Rename(const std::string& from, const std::string& to, unsigned flags) override {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0;
  }
  bool Link(const std::string& from, const std::string& to) override { return ::link(from.c_str(), to.c_str()) == 0; }
  bool LinkFile(int fd, const std::string& to) override {
    // Through /proc any user may link a file it opened; AT_EMPTY_PATH needs a
    // capability, but works where /proc is not mounted.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is itself a symbolic link, so AT_SYMLINK_FOLLOW is needed to reach the open
    // file rather than link the entry.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // ENOENT can have two causes: with /proc/self/fd present the failure is a real one, such as a
    // missing target directory, and is returned; only without it is the second way tried.
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return false;
    return ::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0;
  }
  bool Unlink(const std::string& path) override { return ::unlink(path.c_str()) == 0; }
  bool MakeDirectory(const std::string& path, mode_t mode) override { return ::mkdir(path.c_str(), mode) == 0; }
  bool SetTimes(int fd, const struct timespec times[2]) override { return ::futimens(fd, times) == 0; }
  bool GetAttribute(int fd, const char* name, std::string& value) override {
    // A value longer than 256 bytes makes the call fail with ERANGE; it is not cut short.
    char buffer[256];
    return Attribute(::fgetxattr(fd, name, buffer, sizeof buffer), buffer, value);
  }
  bool GetLinkAttribute(const std::string& path, const char* name, std::string& value) override {
    char buffer[256];
    return Attribute(::lgetxattr(path.c_str(), name, buffer, sizeof buffer), buffer, value);
  }
  bool SetAttribute(int fd, const char* name, const std::string& value) override {
    return ::fsetxattr(fd, name, value.data(), value.size(), 0) == 0;
  }
  bool FreeSpace(const std::string& path, uint64_t& bytes) override {
    struct statvfs fs;
    if (::statvfs(path.c_str(), &fs) != 0) return false;
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 give 4,096,000. The cast makes
    // the product 64 bits wide.
    bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    return true;
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  // Constructed once, at the first call, even when several threads arrive together.
  static RealFiles files;
  return files;
}

}  // namespace platform
