/*
 * Checks, prepares and fills the directory that receives card files. The probe and the real write
 * share one way of preparing the directory and creating a file, so a successful probe has
 * exercised the same steps that a write begins with. A write creates a temporary file, fills it,
 * syncs it, closes it and renames it, in that order; a failure after the creation removes the
 * temporary file. No state is kept between calls except the pattern and the file system.
 */
#include "service/cards/card_directory.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "engine/foundation/text/path_join.h"
#include "engine/foundation/time/gtime.h"
#include "platform/files/file_bytes.h"
#include "platform/base/last_error.h"
#include "platform/files/path_parts.h"
#include "service/actions/path_dirs.h"
#include "service/log/linux_path.h"
#include "service/log/service_log.h"

namespace {

constexpr size_t kWritePiece = 4096;

// Returns false so that a caller can log and fail in one statement. `err` is an errno value, which
// is mapped to a Win32 code before its text is looked up.
bool WriteFailed(const GStr& path, int err) {
  log_message(kLogAlways, "Writing to file '%s' failed: %s", LogSafe(path).c_str(),
              GetErrorText(platform::Win32ErrorFromErrno(err)).c_str());
  return false;
}

// A new file at `path`; whatever stood under the name before (a leftover of
// an earlier run, a planted link) is removed, never written through.
platform::UniqueFd CreateFresh(platform::FileSystem& files, const std::string& path) {
  files.Unlink(path);
  return files.Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool WriteInPieces(platform::FileSystem& files, int fd, const GDataBuffer& output) {
  bool ok = true;
  output.ForEachBlock([&](const char* data, int used, int) {
    // A block of 10000 bytes goes out as 4096, 4096 and 1808. Once a piece fails, `ok` stays false
    // and the blocks that follow are passed over.
    for (int done = 0; ok && done < used; done += static_cast<int>(kWritePiece)) {
      const size_t piece = std::min(kWritePiece, static_cast<size_t>(used - done));
      ok = platform::WriteAll(fd, std::string_view(data + done, piece), files);
    }
  });
  return ok;
}

}  // namespace

CardDirectory::CardDirectory(const GStr& pattern, platform::FileSystem& files) : pattern_(pattern), files_(files) {}

bool CardDirectory::HasRoom() const {
  const GStr directory = LinuxPath(GTime().Format(pattern_));
  std::string at = directory.str();
  uint64_t free_bytes = 0;
  while (!files_.FreeSpace(at, free_bytes)) {
    const std::string parent = platform::DirectoryOf(at);
    // Only a missing directory sends the search one level up. With another error, or at the top
    // where a path is its own parent, the free space stays unknown and the card is accepted.
    if (errno != ENOENT || parent == at) return true;
    at = parent;
  }
  if (free_bytes >= kMinimumFreeBytes) return true;
  log_message(kLogAlways, "WARNING: Writable space on %s is only %llu bytes!", LogSafe(directory).c_str(),
              static_cast<unsigned long long>(free_bytes));
  return false;
}

GStr CardDirectory::PreparedDirectory() const {
  GStr directory = JoinPath(pattern_, "");
  // A directory that cannot be made is logged there; the file's creation then
  // fails and says what it could not write.
  create_path_dirs(directory, files_);
  return directory;
}

bool CardDirectory::Probe(const GDateTime& start) const {
  const GStr path = PreparedDirectory() + ".scard_" + start.Format("YYMMDD_hhmmss") + ".tmp";
  if (!CreateFresh(files_, path.str())) return WriteFailed(path, errno);
  files_.Unlink(path.str());
  return true;
}

bool CardDirectory::Write(const GStr& name, const GDataBuffer& output) const {
  const GStr directory = PreparedDirectory();
  // The name is added after the directory has been prepared, so a "%" in it never reaches the
  // expansion of date patterns.
  const GStr path = directory + name;
  const std::string temp = (directory + "." + name + ".kestro-part").str();
  platform::UniqueFd fd = CreateFresh(files_, temp);
  if (!fd) return WriteFailed(path, errno);
  if (!WriteInPieces(files_, fd.get(), output) || !files_.Sync(fd.get())) {
    // Saved first, because closing and unlinking may overwrite errno before the message is made.
    const int err = errno;
    fd.reset();
    files_.Unlink(temp);
    return WriteFailed(path, err);
  }
  fd.reset();
  if (!files_.Rename(temp, path.str())) {
    const int err = errno;
    files_.Unlink(temp);
    return WriteFailed(path, err);
  }
  return true;
}
