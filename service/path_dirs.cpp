#include "service/path_dirs.h"

#include <errno.h>
#include <sys/stat.h>

#include "engine/foundation/gtime.h"
#include "engine/foundation/system_texts.h"
#include "platform/last_error.h"
#include "service/linux_path.h"
#include "service/service_log.h"

bool create_path_dirs(GStr& path) {
  path = LinuxPath(GTime().Format(path));
  return create_dirs_of(path);
}

bool create_dirs_of(const GStr& path) {
  int end = path.ReverseFind('/');
  // The root needs no creating: components start after a leading "/".
  for (int slash = path.Find('/', 1); end > 0 && slash != -1 && slash <= end; slash = path.Find('/', slash + 1)) {
    if (path[slash - 1] == '/') continue;  // "//" names no directory of its own
    GStr directory = path.Left(slash);
    struct stat st{};
    if (stat(directory, &st) != 0) {
      if (mkdir(directory, 0755) != 0 && errno != EEXIST) {
        log_message(kLogError, "Cannot create directory %s: %s", directory.c_str(), GetErrorText(platform::Win32ErrorFromErrno(errno)).c_str());
        return false;
      }
    } else if (!S_ISDIR(st.st_mode)) {
      log_message(kLogError, "Destination directory %s is not a directory!", directory.c_str());
      return false;
    }
  }
  return true;
}
