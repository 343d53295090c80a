/*
 * Makes a uniquely named directory for a test, creates files and subdirectories in it by relative
 * path, and deletes the whole tree on destruction.
 */
#include "tests/fakes/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kestro-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  // mkdtemp has replaced the X characters in place, so pattern now holds the real path.
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code, remove_all reports a failed deletion without a filesystem exception.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Path(const std::string& relative) const { return path_ + "/" + relative; }

void TempDir::Write(const std::string& relative, const std::string& content) const {
  FILE* f = fopen(Path(relative).c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + Path(relative));
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
}

void TempDir::MakeDir(const std::string& relative) const {
  if (mkdir(Path(relative).c_str(), 0755) != 0) throw std::runtime_error("cannot mkdir " + Path(relative));
}
