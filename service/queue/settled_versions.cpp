/*
 * Keeps a fingerprint per file name and compares it with a later status to tell whether the file
 * is still as the section wrote it. Record stores the fingerprint and Matches compares it, while
 * IsAsWritten and ForgetIfGone look the file up themselves. A mismatch or a failed look-up drops
 * the record, so the name matches nothing until it is recorded again.
 */
#include "service/queue/settled_versions.h"

#include <cerrno>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "platform/files/archive_attr.h"
#include "platform/base/last_error.h"
#include "service/log/section_log.h"

GSettledVersions::GSettledVersions(const GStr& section, std::string records_file, platform::FileSystem& files)
    : section_(section), records_(std::move(records_file), files) {
  if (!records_.Load()) {
    LogFileError("cannot read");
    return;
  }
  if (records_.ignored_lines() > 0) {
    section_log(kLogError, section_, "%zu unreadable lines ignored in '%s'", records_.ignored_lines(),
                LogSafe(GStr(records_.path().c_str())).c_str());
  }
}

void GSettledVersions::LogFileError(const char* what) {
  // Saved before anything else, since the calls below may change errno and Record promises it to
  // its caller.
  const int err = errno;
  platform::SetLastErrorFromErrno(err);
  section_log(kLogError, section_, "%s '%s', the record of the files this section wrote: %s", what,
              LogSafe(GStr(records_.path().c_str())).c_str(), GetLastErrorText().c_str());
  errno = err;
}

bool GSettledVersions::Record(const GStr& name, const struct stat& status) {
  if (records_.Set(name.str(), platform::ArchiveFingerprint(status))) return true;
  LogFileError("cannot write to");
  return false;
}

void GSettledVersions::Forget(const GStr& name) {
  if (!records_.Erase(name.str())) LogFileError("cannot write to");
}

bool GSettledVersions::Matches(const GStr& name, const struct stat& now, const std::string& path) {
  const std::string* recorded = records_.Find(name.str());
  if (recorded == nullptr) return false;
  const std::string fingerprint = platform::ArchiveFingerprint(now);
  if (*recorded == fingerprint) return true;
  // A different inode alone is accepted only where inode numbers do not survive a remount.
  // Elsewhere it means another file, even with equal size and time.
  if (platform::FingerprintsDifferOnlyInInode(*recorded, fingerprint) &&
      !platform::InodeNumbersSurviveRemount(path)) {
    return true;
  }
  Forget(name);
  return false;
}

bool GSettledVersions::IsAsWritten(const GStr& name, const std::string& path) {
  if (records_.Find(name.str()) == nullptr) return false;
  struct stat now;
  if (lstat(path.c_str(), &now) == 0) return Matches(name, now, path);
  Forget(name);
  return false;
}

void GSettledVersions::ForgetIfGone(const GStr& name, const std::string& path) {
  struct stat now;
  if (records_.Find(name.str()) != nullptr && lstat(path.c_str(), &now) != 0) Forget(name);
}
