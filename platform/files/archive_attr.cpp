#include "platform/files/archive_attr.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <sstream>

#include "platform/files/file_bytes.h"
#include "platform/base/last_error.h"
#include "platform/base/unique_fd.h"

namespace platform {
namespace {

bool Fail(int err) {
  SetLastErrorFromErrno(err);
  return false;
}

bool IsVfat(int fd) {
  struct statfs fs;
  return fstatfs(fd, &fs) == 0 && fs.f_type == MSDOS_SUPER_MAGIC;
}

// Opens the file itself, never a planted link, without blocking on a FIFO.
bool OpenFile(const std::string& path, UniqueFd& fd, struct stat& st) {
  fd.reset(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd || fstat(fd.get(), &st) != 0) return Fail(errno);
  return true;
}

bool XattrUnsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

// The answer of a read of the attribute that the file system supports:
// `read`, and whether it `matches` the file's fingerprint, else the `error`
// of the read. Set while the stored fingerprint is missing or another.
bool AnswerFromRead(bool read, bool matches, int error, bool& is_set) {
  if (!read && error != ENODATA) return Fail(error);
  is_set = !matches;
  return true;
}

}  // namespace

std::string ArchiveFingerprint(const struct stat& st) {
  // Made once for every file a start lists: to_chars, not a printf parse.
  const long long mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  char number[24];  // the longest 64-bit number and its sign
  std::string text;
  text.reserve(3 * sizeof number);
  text.append(number, std::to_chars(number, number + sizeof number, mtime_ns).ptr);
  text += ':';
  text.append(number, std::to_chars(number, number + sizeof number, static_cast<long long>(st.st_size)).ptr);
  text += ':';
  text.append(number, std::to_chars(number, number + sizeof number, static_cast<unsigned long long>(st.st_ino)).ptr);
  return text;
}

bool FingerprintsDifferOnlyInInode(const std::string& a, const std::string& b) {
  const std::string::size_type a_end = a.rfind(':');
  const std::string::size_type b_end = b.rfind(':');
  return a_end != std::string::npos && a_end == b_end && a.compare(0, a_end, b, 0, b_end) == 0 && a != b;
}

bool InodeNumbersSurviveRemount(const std::string& path) {
  constexpr decltype(statfs::f_type) kExfatMagic = 0x2011BAB0;
  struct statfs fs;
  if (statfs(path.c_str(), &fs) != 0) return true;
  return fs.f_type != MSDOS_SUPER_MAGIC && fs.f_type != kExfatMagic;
}

ArchiveAttr::ArchiveAttr(std::string attribute, std::string state_file, FileSystem& files)
    : attribute_(std::move(attribute)), state_file_(std::move(state_file)), files_(files) {}

bool ArchiveAttr::IsSet(const std::string& path, bool& is_set) const {
  UniqueFd fd;
  struct stat st;
  if (!OpenFile(path, fd, st)) return false;
  // The attribute first: where it is kept (almost everywhere) one call
  // answers, and vfat, which keeps the real bit, keeps no attributes.
  std::string stored;
  const bool read = files_.GetAttribute(fd.get(), attribute_.c_str(), stored);
  const int error = read ? 0 : errno;
  if (read || !XattrUnsupported(error)) return AnswerFromRead(read, read && stored == ArchiveFingerprint(st), error, is_set);
  if (IsVfat(fd.get())) {
    __u32 attrs = 0;
    if (ioctl(fd.get(), FAT_IOCTL_GET_ATTRIBUTES, &attrs) != 0) return Fail(errno);
    is_set = (attrs & ATTR_ARCH) != 0;
    return true;
  }
  is_set = !StateFileHolds(path, ArchiveFingerprint(st));
  return true;
}

bool ArchiveAttr::IsSet(const std::string& path, const struct stat& status, bool& is_set) const {
  return IsSet(path, LookAt(path, status), is_set);
}

ArchiveAttr::Look ArchiveAttr::LookAt(const std::string& path, const struct stat& status) const {
  Look look;
  std::string stored;
  look.read = files_.GetLinkAttribute(path, attribute_.c_str(), stored);
  look.error = look.read ? 0 : errno;
  look.matches = look.read && stored == ArchiveFingerprint(status);
  return look;
}

bool ArchiveAttr::IsSet(const std::string& path, const Look& look, bool& is_set) const {
  if (!look.read && XattrUnsupported(look.error)) {
    return IsSet(path, is_set);  // vfat and the state file are read through the file itself
  }
  return AnswerFromRead(look.read, look.matches, look.error, is_set);
}

bool ArchiveAttr::Reset(const std::string& path) const {
  UniqueFd fd;
  struct stat st;
  if (!OpenFile(path, fd, st)) return false;
  if (IsVfat(fd.get())) {
    __u32 attrs = 0;
    if (ioctl(fd.get(), FAT_IOCTL_SET_ATTRIBUTES, &attrs) != 0) return Fail(errno);
    return true;
  }
  const std::string fingerprint = ArchiveFingerprint(st);
  if (files_.SetAttribute(fd.get(), attribute_.c_str(), fingerprint)) return true;
  if (!XattrUnsupported(errno)) return Fail(errno);
  return StateFileRecord(path, fingerprint);
}

// The state file holds one "fingerprint<TAB>path" line per reset file; the
// newest line for a path wins.
bool ArchiveAttr::StateFileHolds(const std::string& path, const std::string& fingerprint) const {
  if (state_file_.empty()) return false;
  ReadStateFile();
  auto it = state_.fingerprints.find(path);
  return it != state_.fingerprints.end() && it->second == fingerprint;
}

void ArchiveAttr::ReadStateFile() const {
  struct stat st;
  if (stat(state_file_.c_str(), &st) != 0) {
    state_ = {};  // none yet, or removed: nothing is recorded
    return;
  }
  const bool same_file = st.st_dev == state_.device && st.st_ino == state_.inode;
  if (same_file && st.st_size == state_.size && st.st_mtim.tv_sec == state_.modified.tv_sec &&
      st.st_mtim.tv_nsec == state_.modified.tv_nsec) {
    return;
  }
  UniqueFd fd(open(state_file_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return;
  // Records are only ever appended: what was read stands while the file still
  // holds the line read last where it was read. Anything else is read whole.
  const size_t last = state_.last_line.size();
  std::string before(last, '\0');
  if (!same_file || st.st_size < state_.size ||
      pread(fd.get(), before.data(), last, state_.size - static_cast<off_t>(last)) != static_cast<ssize_t>(last) ||
      before != state_.last_line) {
    state_ = {};
  }
  std::string text;
  char buffer[65536];
  ssize_t got;
  while ((got = pread(fd.get(), buffer, sizeof buffer, state_.size + static_cast<off_t>(text.size()))) > 0) {
    text.append(buffer, static_cast<size_t>(got));
  }
  if (got < 0) return;
  const size_t end = text.rfind('\n');
  const size_t complete = end == std::string::npos ? 0 : end + 1;
  std::istringstream lines(text.substr(0, complete));
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) state_.fingerprints[line.substr(tab + 1)] = line.substr(0, tab);
    state_.last_line = line + "\n";
  }
  state_.device = st.st_dev;
  state_.inode = st.st_ino;
  state_.size += static_cast<off_t>(complete);
  state_.modified = st.st_mtim;
}

bool ArchiveAttr::StateFileRecord(const std::string& path, const std::string& fingerprint) const {
  if (state_file_.empty()) {
    SetLastError(kErrorNotSupported);
    return false;
  }
  if (path.find('\n') != std::string::npos) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  UniqueFd fd(open(state_file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd && errno == ENOENT) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(state_file_).parent_path(), error);
    fd.reset(open(state_file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  }
  if (!fd) return Fail(errno);
  // Appends of other processes must not interleave within a line.
  if (flock(fd.get(), LOCK_EX) != 0) return Fail(errno);
  if (!WriteAll(fd.get(), fingerprint + "\t" + path + "\n")) return Fail(errno);
  return true;
}

}  // namespace platform
