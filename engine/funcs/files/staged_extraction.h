// The files one rfs_unzip writes, staged under temporary names beside their
// targets and put in place together once every entry was extracted. A call
// that fails leaves the store as it found it: the staged files go, and so do
// the directories the entries needed that it made (a file an earlier entry
// put in place stays only when a rename at the very end fails).
#pragma once

#include <string>
#include <vector>

#include "platform/base/unique_fd.h"

namespace files {

class StagedExtraction {
 public:
  // Entries go below the directory `base` (a descriptor the caller keeps).
  explicit StagedExtraction(int base) : base_(base) {}
  // Removes what was staged and not put in place, then the directories made.
  ~StagedExtraction();
  StagedExtraction(const StagedExtraction&) = delete;
  StagedExtraction& operator=(const StagedExtraction&) = delete;

  // A new empty file for the entry `relative` (file-system text, "/"
  // between components, checked beforehand): its directories are made,
  // never through a link. Invalid, with errno set, when a directory cannot
  // be made or the name is taken by anything but a regular file.
  platform::UniqueFd Stage(const std::string& relative);
  // Renames every staged file onto its name, in order. False, with errno
  // set, at the first that cannot be.
  bool Commit();

 private:
  struct Staged {
    platform::UniqueFd directory;
    std::string temporary;
    std::string leaf;
  };
  struct Made {
    platform::UniqueFd parent;
    std::string name;
  };
  platform::UniqueFd Directory(int parent, const std::string& name);

  int base_;
  std::vector<Staged> staged_;
  size_t committed_ = 0;
  bool complete_ = false;
  std::vector<Made> made_;
};

}  // namespace files
