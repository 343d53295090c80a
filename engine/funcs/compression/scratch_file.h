// A temporary file that an archive is built in, removed however the call
// that made it ends (unless kept).
#pragma once

#include <unistd.h>

#include <string>

#include "engine/foundation/files/unique_file_name.h"
#include "engine/foundation/text/gstr.h"
#include "platform/text/codepage.h"

namespace archive {

class ScratchFile {
 public:
  // A new unique file of the temporary directory named after `prefix`.
  explicit ScratchFile(const char* prefix)
      : path_(MakeUniqueFileName(prefix)), file_path_(platform::Cp1252ToUtf8(path_.view())) {}
  ~ScratchFile() {
    if (!kept_) unlink(file_path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const GStr& Path() const { return path_; }          // engine text
  const std::string& FilePath() const { return file_path_; }  // for the file system
  // The file stays: the call succeeded and hands it out.
  void Keep() { kept_ = true; }

 private:
  GStr path_;
  std::string file_path_;
  bool kept_ = false;
};

}  // namespace archive
