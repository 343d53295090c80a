#include "service/actions/path_dirs.h"

#include <errno.h>
#include <sys/stat.h>

#include <string>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "engine/foundation/time/gtime.h"
#include "platform/base/last_error.h"
#include "platform/registry/path_map.h"
#include "service/log/linux_path.h"
#include "service/log/service_log.h"

bool expand_path_pattern(GStr& path) {
  const GStr expanded = GTime().Format(path);
  std::string mapped;
  if (!platform::MapWindowsPath(expanded.view(), mapped)) {
    // A drive or share is never created: without a mapping it is not there, and making it up
    // below the working directory or the root would put the files where nobody looks for them.
    const uint32_t error = platform::GetLastError();
    path = LinuxPath(expanded);
    const int end = path.ReverseFind('/');
    log_message(kLogError, "Cannot create directory %s: %s", LogSafe(end > 0 ? path.Left(end) : path).c_str(),
                GetErrorText(error).c_str());
    return false;
  }
  path = GStr(mapped);
  return true;
}

bool create_path_dirs(GStr& path, platform::FileSystem& files) {
  return expand_path_pattern(path) && create_dirs_of(path, files);
}

bool create_dirs_of(const GStr& path, platform::FileSystem& files) {
  int end = path.ReverseFind('/');
  // The root needs no creating: components start after a leading "/".
  for (int slash = path.Find('/', 1); end > 0 && slash != -1 && slash <= end; slash = path.Find('/', slash + 1)) {
    if (path[slash - 1] == '/') continue;  // "//" names no directory of its own
    const std::string directory = path.Left(slash).str();
    struct stat st{};
    if (!files.Status(directory, st)) {
      if (!files.MakeDirectory(directory, 0755) && errno != EEXIST) {
        log_message(kLogError, "Cannot create directory %s: %s", LogSafe(GStr(directory)).c_str(),
                    GetErrorText(platform::Win32ErrorFromErrno(errno)).c_str());
        return false;
      }
    } else if (!S_ISDIR(st.st_mode)) {
      log_message(kLogError, "Destination directory %s is not a directory!", LogSafe(GStr(directory)).c_str());
      return false;
    }
  }
  return true;
}

namespace {

GStr DirectoryPart(const GStr& path) {
  const int end = path.ReverseFind('/');
  return end > 0 ? path.Left(end) : GStr();
}

}  // namespace

bool GMadeDirectories::CreateDirsOf(const GStr& path, platform::FileSystem& files) {
  GStr directory = DirectoryPart(path);
  if (directories_.count(directory) != 0) return true;
  if (!create_dirs_of(path, files)) return false;
  if (directories_.size() >= kMaxKept) directories_.clear();
  directories_.insert(std::move(directory));
  return true;
}

void GMadeDirectories::Forget(const GStr& path) { directories_.erase(DirectoryPart(path)); }
