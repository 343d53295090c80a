/*
 * Extracts in two phases: Stage creates each file under a random name beside its target for the
 * caller to fill, and Commit then renames them all. The index committed_ divides staged_ into
 * files already in place and files still temporary, and the destructor removes the latter.
 * Directories made on the way are recorded and removed again unless Commit finished.
 */
#include "engine/funcs/files/staged_extraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/threads/random_number.h"

namespace files {

StagedExtraction::~StagedExtraction() {
  for (size_t i = committed_; i < staged_.size(); ++i) {
    unlinkat(staged_[i].directory.get(), staged_[i].temporary.c_str(), 0);
  }
  if (complete_) return;
  // Innermost first; one that holds anything else stays.
  for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
    unlinkat(made->parent.get(), made->name.c_str(), AT_REMOVEDIR);
  }
}

platform::UniqueFd StagedExtraction::Directory(int parent, const std::string& name) {
  if (mkdirat(parent, name.c_str(), 0755) == 0) {
    // Stage closes its parent descriptor as it walks down, so the record needs its own duplicate
    // for the destructor.
    made_.push_back({platform::UniqueFd(dup(parent)), name});
  } else if (errno != EEXIST) {
    return platform::UniqueFd();
  }
  // O_NOFOLLOW together with O_DIRECTORY makes this fail when the existing name is a link.
  return platform::UniqueFd(openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

platform::UniqueFd StagedExtraction::Stage(const std::string& relative) {
  platform::UniqueFd directory(dup(base_));
  size_t start = 0;
  // For a/b/c.txt this steps into a, then b, and leaves c.txt as the leaf.
  for (size_t slash; directory && (slash = relative.find('/', start)) != std::string::npos; start = slash + 1) {
    directory = Directory(directory.get(), relative.substr(start, slash - start));
  }
  if (!directory) return platform::UniqueFd();
  const std::string leaf = relative.substr(start);
  struct stat status;
  if (fstatat(directory.get(), leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(status.st_mode)) {
    errno = S_ISDIR(status.st_mode) ? EISDIR : ELOOP;
    return platform::UniqueFd();
  }
  for (;;) {
    char temporary[40];
    std::snprintf(temporary, sizeof temporary, ".unz%08X%08X", platform::RandomNumber(), platform::RandomNumber());
    platform::UniqueFd file(
        openat(directory.get(), temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file) {
      staged_.push_back({std::move(directory), temporary, leaf});
      return file;
    }
    // Only a clash of random names is tried again.
    if (errno != EEXIST) return platform::UniqueFd();
  }
}

bool StagedExtraction::Commit() {
  for (; committed_ < staged_.size(); ++committed_) {
    const Staged& file = staged_[committed_];
    const int directory = file.directory.get();
    // On failure committed_ still points at this file, so the destructor removes it and those
    // after it.
    if (renameat(directory, file.temporary.c_str(), directory, file.leaf.c_str()) != 0) return false;
  }
  complete_ = true;
  return true;
}

}  // namespace files
