#include "platform/drives/volume_label.h"

#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "platform/last_error.h"
#include "tests/fakes/temp_dir.h"

extern char** environ;

namespace {

// An ext4 image file of 4 MB made by mkfs.ext4, with `label` unless null.
bool MakeExt4Image(const std::string& path, const char* label) {
  std::vector<const char*> argv = {"mkfs.ext4", "-q", "-F"};
  if (label != nullptr) {
    argv.push_back("-L");
    argv.push_back(label);
  }
  argv.push_back(path.c_str());
  argv.push_back("4M");
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "mkfs.ext4", nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(VolumeLabel, ReadFromTheFileSystemItself) {
  TempDir dir;
  const struct {
    const char* label;  // null: made without one
    const char* expected;
  } cases[] = {{"USB1", "USB1"}, {nullptr, ""}, {"Stick \xC3\xA4", "Stick \xC3\xA4"}};
  for (const auto& c : cases) {
    const std::string image = dir / "image";
    ASSERT_TRUE(MakeExt4Image(image, c.label)) << "mkfs.ext4 (package e2fsprogs) must be installed";
    std::string label = "left over";
    ASSERT_TRUE(platform::ReadVolumeLabel(image, label)) << platform::GetLastError();
    EXPECT_EQ(label, c.expected);
  }
}

TEST(VolumeLabel, WhatCannotBeReadSaysWhy) {
  TempDir dir;
  std::string label;
  EXPECT_FALSE(platform::ReadVolumeLabel(dir / "missing", label));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);

  const std::string blank = dir.Write("blank", std::string(1 << 20, '\0'));
  EXPECT_FALSE(platform::ReadVolumeLabel(blank, label));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorUnrecognizedVolume);
}

}  // namespace
