// The archive attribute of a file.
//
// Windows sets a file's archive bit whenever it is created or written, and the
// service can take only files whose bit is set and clear it once a file is
// delivered. On vfat the real bit is used (the kernel sets it on every write,
// and Windows machines see the same bit). Elsewhere clearing stores the file's
// fingerprint (mtime, size, inode) in an extended attribute that the program
// names; the bit counts as set while the file no longer matches it, so any
// later write sets it again. Where extended attributes are not
// supported, the fingerprints go to a state file instead; the object keeps
// what it read of that file and reads only what was appended since (all of it
// again once the file was replaced or rewritten), so a look costs one stat of
// the state file, not a read of every fingerprint in it.
//
// One object serves one thread (the service's main thread); only LookAt may
// be called from other threads too, at the same time.
#pragma once

#include <sys/stat.h>

#include <string>
#include <unordered_map>

#include "platform/files/file_system.h"

namespace platform {

class ArchiveAttr {
 public:
  // `attribute` is the extended attribute that holds the fingerprint
  // ("user.<name>"). `state_file` keeps the fingerprints of files on file
  // systems without extended attributes; it and its directories are created
  // on first use, the file 0600. Empty: none, and a reset there fails with
  // ERROR_NOT_SUPPORTED. The extended attributes are read and written
  // through `files`, which must outlive the object.
  ArchiveAttr(std::string attribute, std::string state_file, FileSystem& files = RealFileSystem());

  // Whether the archive bit of the file is set; false with the last error set
  // when the file cannot be examined.
  bool IsSet(const std::string& path, bool& is_set) const;
  // The same for a caller that has just looked at the file (`status`, from
  // lstat of `path`): where the attribute is kept, reading it is the one call
  // made. Should the file be replaced in between, its attribute holds another
  // inode's fingerprint, so the bit counts as set: the file is taken, never
  // skipped by mistake.
  bool IsSet(const std::string& path, const struct stat& status, bool& is_set) const;

  // What a read of the attribute by path found for the file of `status`
  // (from lstat of `path`): whether it was read and holds that file's
  // fingerprint, else the errno of the read. For a caller that reads it
  // ahead, on any thread, and answers later on the object's thread through
  // the IsSet below.
  struct Look {
    bool read = false;
    bool matches = false;
    int error = 0;
  };
  Look LookAt(const std::string& path, const struct stat& status) const;
  // IsSet(path, status, is_set) with the attribute read ahead by LookAt.
  bool IsSet(const std::string& path, const Look& look, bool& is_set) const;

  // Clears the archive bit (and, on vfat, every other attribute, as setting
  // "normal" attributes does). False with the last error set on failure.
  bool Reset(const std::string& path) const;

 private:
  // The state file as far as it was read: the newest fingerprint of each path.
  struct StateFileRead {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;  // read up to here: the end of its last complete line
    struct timespec modified = {};
    std::string last_line;  // the last complete line read, with its "\n"
    std::unordered_map<std::string, std::string> fingerprints;
  };

  bool StateFileHolds(const std::string& path, const std::string& fingerprint) const;
  bool StateFileRecord(const std::string& path, const std::string& fingerprint) const;
  void ReadStateFile() const;

  std::string attribute_;
  std::string state_file_;
  FileSystem& files_;
  mutable StateFileRead state_;
};

// "mtime_ns:size:inode" of a stat result.
std::string ArchiveFingerprint(const struct stat& st);

// True when two fingerprints differ in the inode alone.
bool FingerprintsDifferOnlyInInode(const std::string& a, const std::string& b);

// False for the file systems whose inode numbers Linux makes up at each
// mount (FAT, exFAT): there the inode of a fingerprint does not survive a
// remount or reboot, and only time and size tell versions apart.
bool InodeNumbersSurviveRemount(const std::string& path);

}  // namespace platform
