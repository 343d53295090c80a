#include "platform/file_move.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/file_bytes.h"
#include "platform/last_error.h"
#include "platform/path_parts.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

bool Fail(int err) {
  SetLastErrorFromErrno(err);
  return false;
}

// Renames without replacing; errno set on failure. A file system without
// RENAME_NOREPLACE (NFS, CIFS, FUSE) refuses the flag: a hard link refuses an
// existing target too, and the old name goes once the new one is there.
bool RenameNoReplace(FileSystem& files, const std::string& source, const std::string& target) {
  if (files.Rename(source, target, RENAME_NOREPLACE)) return true;
  if (errno != EINVAL || !files.Link(source, target)) return false;
  files.Unlink(source);
  return true;
}

// Copies source into a fresh hidden file beside target, then links it into
// place without replacing. The source stays until the copy is in place.
bool CopyAcross(FileSystem& files, const std::string& source, const std::string& target) {
  UniqueFd in = files.Open(source, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (!in) return Fail(errno);
  struct stat st;
  if (!files.FileStatus(in.get(), st)) return Fail(errno);

  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".kestro-move-%08x", static_cast<unsigned>(std::random_device{}()));
  const std::string temp = DirectoryOf(target) + "/" + suffix;
  UniqueFd out = files.Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777);
  if (!out) return Fail(errno);

  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  bool copied = CopyAll(in.get(), out.get(), files) && files.SetTimes(out.get(), times) && files.Sync(out.get());
  int err = errno;
  if (copied && RenameNoReplace(files, temp, target)) {
    files.Unlink(source);
    return true;
  }
  if (copied) err = errno;
  files.Unlink(temp);
  return Fail(err);
}

}  // namespace

bool MoveFileNoReplace(const std::string& source, const std::string& target, FileSystem& files) {
  if (RenameNoReplace(files, source, target)) return true;
  return errno == EXDEV ? CopyAcross(files, source, target) : Fail(errno);
}

}  // namespace platform
