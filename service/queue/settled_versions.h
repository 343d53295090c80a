// The versions of files that a section's own response actions wrote: the
// backup and the new contents of "replacefile". The change notifications of
// those writes, and scans that find such a file as it was written, bring no
// new work: the file is known and stays settled. Without this, a replaced
// file was delivered again, and its backup (the original data) delivered and
// rewritten in its turn. Once anyone else changes such a file (another size,
// time or inode), it is a change like any other and its record is forgotten.
//
// The records outlive the process in the section's records file
// (platform/files/fingerprint_log.h), read when the section starts: after a restart
// the backup is not delivered again either. A record is on the disk before
// the write it stands for is done, so a crash in between leaves no file that
// would count as new. A version is the file's archive fingerprint (mtime,
// size, inode), which holds across reboots; on FAT and exFAT, whose inode
// numbers Linux makes up at each mount, time and size alone. One record per name, so the
// records never outnumber the files that the section wrote and that are
// still there (or that went while the service was stopped). Failures to read
// or write the records file are logged; the records in memory hold anyway.
// Runs on the service's main thread.
#pragma once

#include <sys/stat.h>

#include <string>

#include "engine/foundation/text/gstr.h"
#include "platform/files/file_system.h"
#include "platform/files/fingerprint_log.h"

class GSettledVersions {
 public:
  // `records_file` empty: the records live in memory only. `section` names
  // the section in log lines; `files` must outlive the object.
  explicit GSettledVersions(const GStr& section = GStr(), std::string records_file = std::string(),
                            platform::FileSystem& files = platform::RealFileSystem());

  // `name` (relative to the section's directory) now is the version `status`.
  // False, logged and with errno set, when the record could not be written
  // to the records file: it then holds in memory only, and would not outlive
  // a restart.
  bool Record(const GStr& name, const struct stat& status);
  // True when `now`, the status of the file at `path`, is the recorded
  // version of `name`; a record that no longer matches is forgotten.
  bool Matches(const GStr& name, const struct stat& now, const std::string& path);
  // The same for the file as it is at `path` now: one lstat, made only for a
  // name with a record. The record of a file that is gone is forgotten.
  bool IsAsWritten(const GStr& name, const std::string& path);
  // Forgets the record of a file that is gone from `path`.
  void ForgetIfGone(const GStr& name, const std::string& path);

 private:
  void Forget(const GStr& name);
  // Logs a failure of the records file; errno holds its reason, and keeps it.
  void LogFileError(const char* what);

  GStr section_;
  platform::FingerprintLog records_;
};
