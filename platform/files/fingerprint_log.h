// Fingerprints of files by name that outlive the process: a map held in
// memory and, behind it, in an append-only file with one line per change.
//
// A line is "<fingerprint>\t<name>\n", or "-\t<name>\n" for a name that was
// forgotten; the last line of a name wins. In names, "\", tab and line feed
// are written "\\", "\t" and "\n". A fingerprint is ArchiveFingerprint's
// "mtime_ns:size:inode" (archive_attr.h): it holds across restarts and
// reboots, where device numbers may change.
//
// Set returns once its line is synced to the disk, so a record survives a
// crash or a power cut. Erase does not sync: a forgotten record that comes
// back only costs a comparison. A line that a crash or a failed write cut
// short, or that is spoilt, is ignored (and the next one written on a line of
// its own); Load then writes the file anew. So does a change once the file
// holds twice as many lines as live records, and at least 64: the new file
// holds the live records only (temporary file, fsync, rename). A file that
// Load could not read is never written anew, since it may hold records the
// map lacks: changes are only appended to it.
//
// The file, 0600, and its directories are made at the first write. A write
// that fails returns false with errno set; the map holds the change anyway.
// Used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/files/file_system.h"

namespace platform {

class FingerprintLog {
 public:
  // `path` empty: the map lives in memory only. `files` must outlive the log.
  explicit FingerprintLog(std::string path, FileSystem& files = RealFileSystem());

  // Reads the file into the map (a missing file is an empty one). False, with
  // errno set, when it cannot be read; the map is then empty.
  bool Load();
  // Lines of the file that Load could not read (a cut or spoilt line).
  size_t ignored_lines() const { return ignored_lines_; }

  // The fingerprint of `name`; null when there is none.
  const std::string* Find(const std::string& name) const;
  // Records `fingerprint` for `name`, or forgets `name`. False, with errno
  // set, when the file could not be written.
  bool Set(const std::string& name, const std::string& fingerprint);
  bool Erase(const std::string& name);

  const std::string& path() const { return path_; }
  size_t size() const { return records_.size(); }

 private:
  bool NeedsRewrite() const;
  bool Append(const std::string& line, bool sync);
  bool AppendToFile(const std::string& line, bool sync);
  // Counts what went into the file at its end.
  void CountWritten(std::string_view written);
  bool Rewrite();
  void ReadLines(const std::string& text);

  const std::string path_;
  FileSystem& files_;
  std::unordered_map<std::string, std::string> records_;
  bool loaded_ = false;          // the map holds every record of the file
  size_t lines_ = 0;             // in the file, one that it ends inside too
  bool open_line_ = false;       // the file ends inside a line
  size_t ignored_lines_ = 0;
};

}  // namespace platform
