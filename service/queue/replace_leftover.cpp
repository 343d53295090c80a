/*
 * Maps a hidden replacement's name back to the file it belongs to, then either gives it that name
 * or deletes it. Both names are looked up first, and the settled-version record decides whether
 * the contents are complete. Look-ups and removal go through the directory descriptor, while the
 * move, the record check and the log lines use full paths, so descriptor, directory and prefix
 * must all describe the same place.
 */
#include "service/queue/replace_leftover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "platform/base/last_error.h"
#include "platform/files/file_move.h"
#include "platform/files/path_parts.h"
#include "service/config/service_identity.h"
#include "service/log/section_log.h"

namespace {

constexpr std::string_view kReplacementEnd = ".kestro-replace";

// The leaf that the replacement `leaf` holds new contents for; empty when
// `leaf` is no replacement.
std::string_view ReplacedLeaf(std::string_view leaf) {
  // The ending has 15 characters, so at least 17 are needed for a dot, a name and the ending.
  // ".a.txt.kestro-replace" has 21, and 21 - 1 - 15 leaves the 5 of "a.txt".
  if (leaf.size() <= 1 + kReplacementEnd.size() || leaf[0] != '.' || !leaf.ends_with(kReplacementEnd)) return {};
  return leaf.substr(1, leaf.size() - 1 - kReplacementEnd.size());
}

}  // namespace

std::string ReplacementPath(const std::string& path) {
  return platform::DirectoryOf(path) + "/." + platform::BaseNameOf(path) + std::string(kReplacementEnd);
}

GStr FinishLeftReplacement(int directory_fd, const GStr& directory, const GStr& prefix, const GStr& leaf,
                           GSettledVersions& settled, const GStr& section) {
  const std::string_view replaced = ReplacedLeaf(leaf.view());
  if (replaced.empty()) return leaf;
  const GStr replaced_leaf(replaced.data(), static_cast<int>(replaced.size()));
  const GStr replacement_path = directory + "/" + prefix + leaf;
  const GStr path = directory + "/" + prefix + replaced_leaf;
  struct stat replacement;
  struct stat existing;
  if (fstatat(directory_fd, leaf.c_str(), &replacement, AT_SYMLINK_NOFOLLOW) != 0) return GStr();
  // The error is kept because only ENOENT proves that the name is free.
  const int looked = fstatat(directory_fd, replaced_leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  if (looked != 0 && looked != ENOENT) return GStr();  // cannot tell: left for a later scan
  // Matches comes last because a mismatch makes it forget the name's record, and while the file
  // exists that record may describe the file itself.
  if (looked == ENOENT && S_ISREG(replacement.st_mode) &&
      settled.Matches(prefix + replaced_leaf, replacement, replacement_path.str())) {
    if (platform::MoveFileNoReplace(replacement_path.str(), path.str(), kMoveCopyPrefix)) {
      section_log(kLogAction, section, "finished replacing contents of file '%s'", LogSafe(path).c_str());
      return replaced_leaf;
    }
    section_log(kLogError, section, "cannot finish replacing contents of file '%s': %s", LogSafe(path).c_str(),
                GetLastErrorText().c_str());
    return GStr();
  }
  // Reached when the name is taken, the replacement is no regular file or its version does not
  // match. Without AT_REMOVEDIR a directory is not removed, and the failure is logged.
  if (unlinkat(directory_fd, leaf.c_str(), 0) == 0) {
    section_log(kLogAction, section, "removed unfinished replacement '%s'", LogSafe(replacement_path).c_str());
  } else {
    platform::SetLastErrorFromErrno(errno);
    section_log(kLogError, section, "cannot remove unfinished replacement '%s': %s", LogSafe(replacement_path).c_str(),
                GetLastErrorText().c_str());
  }
  return GStr();
}
