// The versions of files that a section's own response actions wrote: the
// backup and the new contents of "replacefile". The change notifications of
// those writes, and scans that find such a file as it was written, bring no
// new work: the file is known and stays settled. Without this, a replaced
// file was delivered again, and its backup (the original data) delivered and
// rewritten in its turn. Once anyone else changes such a file (another size,
// time or inode), it is a change like any other and its record is forgotten.
//
// A version is what IsSameVersion compares (file_entry.h). One record per
// name, so the records never outnumber the files of the section's directory.
// Runs on the service's main thread.
#pragma once

#include <sys/stat.h>

#include <string>
#include <unordered_map>

#include "engine/foundation/text/gstr.h"

class GSettledVersions {
 public:
  // `name` (relative to the section's directory) now is the version `status`.
  void Record(const GStr& name, const struct stat& status);
  // True when `now` is the recorded version of `name`; a record that no
  // longer matches is forgotten.
  bool Matches(const GStr& name, const struct stat& now);
  // The same for the file as it is at `path` now: one lstat, made only for a
  // name with a record. The record of a file that is gone is forgotten.
  bool IsAsWritten(const GStr& name, const std::string& path);
  // Forgets the record of a file that is gone from `path`.
  void ForgetIfGone(const GStr& name, const std::string& path);

 private:
  std::unordered_map<GStr, struct stat> versions_;
};
