#include "platform/files/file_move.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>

#include "platform/base/last_error.h"
#include "platform/base/unique_fd.h"
#include "platform/files/dir_enum.h"
#include "platform/files/file_bytes.h"
#include "platform/files/path_parts.h"
#include "platform/time/clock.h"

namespace platform {
namespace {

constexpr size_t kCopySuffixDigits = 8;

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

// What open(2) answers for O_TMPFILE on a file system (EOPNOTSUPP) or a
// kernel (EISDIR, EINVAL) that has no unnamed files.
bool NoUnnamedFiles(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

bool IsHiddenCopyName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kCopySuffixDigits || name.substr(0, prefix.size()) != prefix) return false;
  for (char c : name.substr(prefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Removes the hidden copies that crashed moves left in `directory`. The
// status change time counts: setting a copy's times (to the source's) moves
// it on, so a copy still being written is never a day old.
void RemoveStaleCopies(FileSystem& files, const std::string& directory, std::string_view prefix) {
  const int64_t now = Now();
  const int saved = errno;
  ListDirectory(directory.c_str(), [&](std::string_view name, bool is_directory) {
    if (is_directory || !IsHiddenCopyName(name, prefix)) return;
    const std::string path = directory + "/" + std::string(name);
    struct stat st;
    if (files.LinkStatus(path, st) && S_ISREG(st.st_mode) && now - st.st_ctim.tv_sec >= kStaleCopySeconds) {
      files.Unlink(path);
    }
  });
  errno = saved;
}

// The copy's file in the target's directory: unnamed when the file system
// allows (`temp` stays empty), else under a fresh hidden name in `temp`.
UniqueFd CreateCopy(FileSystem& files, const std::string& directory, std::string_view prefix, mode_t mode,
                    std::string& temp) {
  UniqueFd out = files.Open(directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (out || !NoUnnamedFiles(errno)) return out;
  RemoveStaleCopies(files, directory, prefix);
  char suffix[kCopySuffixDigits + 1];
  std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(std::random_device{}()));
  temp = directory + "/" + std::string(prefix) + suffix;
  return files.Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// Copies source into a new file beside target, then puts it in place without
// replacing. The source stays until the copy is in place.
bool CopyAcross(FileSystem& files, const std::string& source, const std::string& target, std::string_view prefix) {
  UniqueFd in = files.Open(source, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (!in) return Fail(errno);
  struct stat st;
  if (!files.FileStatus(in.get(), st)) return Fail(errno);

  std::string temp;
  UniqueFd out = CreateCopy(files, DirectoryOf(target), prefix, st.st_mode & 07777, temp);
  if (!out) return Fail(errno);

  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  bool copied = CopyAll(in.get(), out.get(), files) && files.SetTimes(out.get(), times) && files.Sync(out.get());
  int err = errno;
  if (copied) {
    const bool placed = temp.empty() ? files.LinkFile(out.get(), target) : RenameNoReplace(files, temp, target);
    if (placed) {
      files.Unlink(source);
      return true;
    }
    err = errno;
  }
  if (!temp.empty()) files.Unlink(temp);
  return Fail(err);
}

}  // namespace

bool MoveFileNoReplace(const std::string& source, const std::string& target, std::string_view copy_prefix,
                       FileSystem& files) {
  if (RenameNoReplace(files, source, target)) return true;
  return errno == EXDEV ? CopyAcross(files, source, target, copy_prefix) : Fail(errno);
}

}  // namespace platform
