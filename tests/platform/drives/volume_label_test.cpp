/*
 * Reads labels straight from ext4 images in a temporary directory, with nothing mounted, and
 * checks the label returned on success and the last error set on failure.
 */
#include "platform/drives/volume_label.h"

#include <gtest/gtest.h>

#include "platform/base/last_error.h"
#include "tests/fakes/loop_drive.h"
#include "tests/fakes/temp_dir.h"

namespace {

TEST(VolumeLabel, ReadFromTheFileSystemItself) {
  TempDir dir;
  const struct {
    const char* label;  // null: made without one
    const char* expected;
  } cases[] = {{"USB1", "USB1"}, {nullptr, ""}, {"Stick \xC3\xA4", "Stick \xC3\xA4"}};
  for (const auto& c : cases) {
    const std::string image = dir / "image";
    ASSERT_EQ(MakeExt4Image(image, c.label), "");
    // Starts non-empty so that the image made without a label proves the call overwrites the
    // string: the result has to be "", not "left over".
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

  // 1 MiB of zero bytes: the file opens and reads, but holds no file system.
  const std::string blank = dir.Write("blank", std::string(1 << 20, '\0'));
  EXPECT_FALSE(platform::ReadVolumeLabel(blank, label));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorUnrecognizedVolume);
}

}  // namespace
