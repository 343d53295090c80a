// Opening a file that no other program holds open: the counterpart of an
// open that shares nothing, which proves that no writer is still at work and
// keeps the file from changing while the service reads it.
//
// The file is opened read-only with O_NOFOLLOW (a symbolic link is refused)
// and O_NONBLOCK (a FIFO put in the file's place never blocks the caller; a
// lease held by another program makes the open fail instead of waiting), and
// must turn out to be a regular file. A write lease (F_SETLEASE F_WRLCK) is then
// granted only when no other descriptor of the file is open anywhere: a
// refusal is ERROR_SHARING_VIOLATION, the busy case. File systems without
// leases (NFS, CIFS, FUSE), or a process without the right to take one, open
// without the lease and say so: the caller then judges by the file's size and
// modification time instead.
//
// A lease is broken by another program's open with SIGIO, whose default
// action ends the process: the first call sets SIGIO to be ignored.
#pragma once

#include <sys/stat.h>

#include "platform/base/unique_fd.h"

namespace platform {

class ExclusiveFile {
 public:
  ExclusiveFile() = default;
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;
  ExclusiveFile(ExclusiveFile&& other) noexcept;
  ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
  ~ExclusiveFile();  // releases the lease and closes

  // Opens `path`. False with the last error set: ERROR_SHARING_VIOLATION (32)
  // when another program has the file open; ERROR_ACCESS_DENIED (5) for
  // anything that is not a regular file; else the error of the open.
  bool Open(const char* path);
  void Close();

  bool IsOpen() const { return static_cast<bool>(fd_); }
  int fd() const { return fd_.get(); }
  // True when the lease was granted; false when the file system or the
  // process's rights allow none (the file is open all the same).
  bool leased() const { return leased_; }
  // The file's status as the open found it (fstat), for callers that would
  // otherwise ask again.
  const struct stat& status() const { return status_; }

 private:
  UniqueFd fd_;
  bool leased_ = false;
  struct stat status_ = {};
};

}  // namespace platform
