// Creation of the directories of a destination path (card files, received UDP
// data, moved files).
#pragma once

#include <unordered_set>

#include "engine/foundation/text/gstr.h"
#include "platform/files/file_system.h"

// Expands `path` as a strftime pattern of the local time and stores the result
// back as a Linux path ("\" turned into "/", a drive or share mapped through
// PathMap). A drive or share without a mapping is logged at level 0 as
// "Cannot create directory %s: %s", naming the path's directory, and gives
// false; `path` then holds the expanded path as Linux writes it.
bool expand_path_pattern(GStr& path);

// Expands `path` as expand_path_pattern does; then creates, from left to right, every directory of the path's
// directory part (everything before the last "/") that does not exist. True
// when all of them exist afterwards. A directory that cannot be created
// ("Cannot create directory %s: %s"), a drive or share without a mapping (the
// same message, naming the path's directory) or a component that is not a
// directory ("Destination directory %s is not a directory!") is logged at
// level 0 and gives false.
bool create_path_dirs(GStr& path, platform::FileSystem& files = platform::RealFileSystem());

// The same creation for a path taken as it stands: no date expansion, no "\"
// turned into "/" (a path that ends in a name from the file system, whose
// bytes are all its own).
bool create_dirs_of(const GStr& path, platform::FileSystem& files = platform::RealFileSystem());

// The directories that a section's moves made or found, so that the next
// move into one of them goes straight to its rename instead of looking at
// every component of the path again. A directory removed meanwhile shows as
// a rename that fails because the target's directory is missing: the mover
// forgets it and makes it again. Holds at most kMaxKept directories (a dated
// pattern adds one a day; past the limit it starts afresh).
class GMadeDirectories {
 public:
  static constexpr size_t kMaxKept = 1024;

  // create_dirs_of(path), skipped when the directory of `path` was made or
  // found before.
  bool CreateDirsOf(const GStr& path, platform::FileSystem& files);
  // Forgets the directory of `path`.
  void Forget(const GStr& path);

 private:
  std::unordered_set<GStr> directories_;
};
