// The shared directory: each object without a file of its own has a touch
// file there, named by its URL-encoded name, whose length is the object's
// shared version. Rewriting it tells the other processes of the
// installation, whose change watch dirties their object (without touching
// back) and hands it the version.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/foundation/codecs/url_codec.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/path_join.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/cached_object.h"

namespace {

// Writes `count` bytes of no meaning; false on a failed write.
bool WriteLength(platform::FileSystem& files, int fd, int count) {
  const std::vector<char> bytes(static_cast<size_t>(count), '.');
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t step = files.Write(fd, bytes.data() + written, bytes.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) return false;
    written += static_cast<size_t>(step);
  }
  return true;
}

}  // namespace

void CachedObject::InitSharedFile(CacheEnvironment& environment) {
  if (!file_.IsEmpty() || name_.IsEmpty()) return;
  const GStr shared = environment.SharedDirectory();
  if (shared.IsEmpty()) return;
  GStr encoded = name_;
  UrlEncode(encoded);
  file_ = JoinPath(shared, encoded);
  shared_file_ = true;
  const FileFingerprint touched = TakeFingerprint(environment.Files(), file_);
  if (touched.exists) file_time_.store(touched.Seconds());
}

void CachedObject::UpdateSharedDir() {
  if (file_.IsEmpty() || !shared_file_) return;
  platform::FileSystem& files = CacheEnv().Files();
  std::lock_guard<std::mutex> guard(touch_lock_);
  const platform::UniqueFd fd = files.Open(file_.str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int version = shared_version_.load();
  if (!fd || (version > 0 && !WriteLength(files, fd.get(), version))) {
    TraceLine("Touching of file %s failed: %s", file_.c_str(), std::strerror(errno));
    return;
  }
  struct stat status;
  if (files.FileStatus(fd.get(), status)) file_time_.store(status.st_mtime);
}

void CachedObject::IncSharedVersion() {
  int version = shared_version_.load();
  while (!shared_version_.compare_exchange_weak(version, (version + 1) % kSharedVersions)) {
  }
  UpdateSharedDir();
}

// Another process rewrote the touch file: a new positive version means the
// table of the object's name changed its definition there.
void CachedObject::SetSharedVersion(int version) {
  version %= kSharedVersions;
  if (shared_version_.exchange(version) == version) return;
  if (version > 0) CacheEnv().ReinitTable(name_.c_str());
}
