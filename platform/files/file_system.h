// The file system behind one interface, in the manner of a storage engine's
// environment object: the calls through which the service moves, writes,
// links and removes the files it collects (the response actions, moves
// across file systems), and through which the card writer and the senders
// that read files are to reach it. Tests put a double in its place that fails
// on cue (a full disk, an I/O error on fsync, a short write, a rename that
// fails), so that the paths which must never lose a file are tested as an
// ordinary user, without root or a tiny mount.
//
// Each call is the system call it is named after and reports as it does: -1,
// an empty UniqueFd or false, with errno set; nothing else (the thread's last
// error is the caller's to set). RealFileSystem() makes the calls themselves;
// it holds no state and serves every thread.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/base/unique_fd.h"

namespace platform {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // open(2).
  virtual UniqueFd Open(const std::string& path, int flags, mode_t mode = 0) = 0;
  // read(2), write(2): a write may be short.
  virtual ssize_t Read(int fd, void* buffer, size_t size) = 0;
  virtual ssize_t Write(int fd, const void* data, size_t size) = 0;
  // fsync(2).
  virtual bool Sync(int fd) = 0;
  // fstat(2), stat(2), lstat(2).
  virtual bool FileStatus(int fd, struct stat& status) = 0;
  virtual bool Status(const std::string& path, struct stat& status) = 0;
  virtual bool LinkStatus(const std::string& path, struct stat& status) = 0;
  // renameat2(2) with `flags` (0 replaces a target, RENAME_NOREPLACE refuses one).
  virtual bool Rename(const std::string& from, const std::string& to, unsigned flags = 0) = 0;
  // link(2), unlink(2), mkdir(2).
  virtual bool Link(const std::string& from, const std::string& to) = 0;
  // linkat(2) of the open file `fd` (one made with O_TMPFILE, which has no
  // name yet) to the name `to`; an existing `to` is refused (EEXIST).
  virtual bool LinkFile(int fd, const std::string& to) = 0;
  virtual bool Unlink(const std::string& path) = 0;
  virtual bool MakeDirectory(const std::string& path, mode_t mode) = 0;
  // futimens(2): access and modification time.
  virtual bool SetTimes(int fd, const struct timespec times[2]) = 0;
  // fgetxattr(2), fsetxattr(2) of an extended attribute; ENOTSUP where the
  // file system keeps none.
  virtual bool GetAttribute(int fd, const char* name, std::string& value) = 0;
  // lgetxattr(2): the same by path, of a link itself rather than its target.
  virtual bool GetLinkAttribute(const std::string& path, const char* name, std::string& value) = 0;
  virtual bool SetAttribute(int fd, const char* name, const std::string& value) = 0;
  // statvfs(3): the bytes free to an unprivileged caller on the file system of `path`.
  virtual bool FreeSpace(const std::string& path, uint64_t& bytes) = 0;
};

FileSystem& RealFileSystem();

}  // namespace platform
