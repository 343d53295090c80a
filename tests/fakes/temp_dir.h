// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

// Owns a uniquely named directory: the constructor makes it, operator/ and Write build paths below
// it, and the destructor deletes the tree. Copying is disabled, since two owners would delete the
// same directory.
class TempDir {
 public:
  explicit TempDir(const char* base = nullptr) {
    std::string pattern = std::string(base ? base : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp")) + "/kestro-test-XXXXXX";
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    // A failure marks the test as failed but lets it run on, with an empty path.
    EXPECT_FALSE(path_.empty()) << "cannot create a temporary directory";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes a file below the directory and returns its path.
  std::string Write(const std::string& name, const std::string& contents) const {
    std::string file = *this / name;
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(file, std::ios::binary) << contents;
    return file;
  }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
