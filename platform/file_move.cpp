#include "platform/file_move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
bool RenameNoReplace(const std::string& source, const std::string& target) {
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL || link(source.c_str(), target.c_str()) != 0) return false;
  unlink(source.c_str());
  return true;
}

// Copies source into a fresh hidden file beside target, then links it into
// place without replacing. The source stays until the copy is in place.
bool CopyAcross(const std::string& source, const std::string& target) {
  UniqueFd in(open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in) return Fail(errno);
  struct stat st;
  if (fstat(in.get(), &st) != 0) return Fail(errno);

  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".kestro-move-%08x", static_cast<unsigned>(std::random_device{}()));
  const std::string temp = DirectoryOf(target) + "/" + suffix;
  UniqueFd out(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
  if (!out) return Fail(errno);

  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  bool copied = CopyAll(in.get(), out.get()) && futimens(out.get(), times) == 0 && fsync(out.get()) == 0;
  int err = errno;
  if (copied && RenameNoReplace(temp, target)) {
    unlink(source.c_str());
    return true;
  }
  if (copied) err = errno;
  unlink(temp.c_str());
  return Fail(err);
}

}  // namespace

bool MoveFileNoReplace(const std::string& source, const std::string& target) {
  if (RenameNoReplace(source, target)) return true;
  return errno == EXDEV ? CopyAcross(source, target) : Fail(errno);
}

}  // namespace platform
