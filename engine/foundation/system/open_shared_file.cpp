#include "engine/foundation/system/open_shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/text/codepage.h"
#include "platform/base/last_error.h"

namespace {

constexpr int kMaxAttempts = 32;

// Makes the file, when it is not there, for the owner of its directory. Made
// exclusively and never through a link, and handed over by its descriptor:
// nothing another account put there changes hands.
void MakeForDirectoryOwner(const std::string& name) {
  if (geteuid() != 0) return;
  struct stat directory {};
  const size_t slash = name.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  if (stat(parent.c_str(), &directory) != 0 || directory.st_uid == 0) return;
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return;  // there already (or not to be made: the open below says why)
  // A file system that keeps no owners (FAT) leaves it root's, as any file.
  [[maybe_unused]] const int given = fchown(fd, directory.st_uid, directory.st_gid);
  close(fd);
}

}  // namespace

FILE* OpenSharedFile(const GStr& path, const char* mode, const std::function<void()>& wait_before_retry,
                     NewFileOwner owner) {
  const std::string name = platform::Cp1252ToUtf8(path.view());
  if (owner == NewFileOwner::kDirectoryOwner) MakeForDirectoryOwner(name);
  const std::string no_inherit = std::string(mode) + "e";  // never leaked to child programs
  platform::SetLastError(platform::kErrorSuccess);
  for (int attempt = 1;; ++attempt) {
    FILE* file = fopen(name.c_str(), no_inherit.c_str());
    if (file) return file;
    const int err = errno;
    platform::SetLastErrorFromErrno(err);
    if ((err != EMFILE && err != ENFILE) || attempt == kMaxAttempts) return nullptr;
    if (wait_before_retry) {
      wait_before_retry();
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
}
