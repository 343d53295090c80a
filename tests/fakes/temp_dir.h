// A fresh directory below TMPDIR (or /tmp) for one test, removed with
// everything in it when the object goes.
#pragma once

#include <string>

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string Path(const std::string& relative) const;
  // Writes `content` to the file (creating directories is the caller's job).
  void Write(const std::string& relative, const std::string& content = "x") const;
  void MakeDir(const std::string& relative) const;

 private:
  std::string path_;
};
