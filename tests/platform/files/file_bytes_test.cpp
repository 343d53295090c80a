/*
 * Round-trips bytes through real files in a temporary directory to check writing, whole-file
 * reading and descriptor-to-descriptor copying. Failures are told apart by errno, and a failed
 * read must leave the caller's buffer as it was.
 */
#include "platform/files/file_bytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/last_error.h"
#include "platform/base/unique_fd.h"
#include "tests/fakes/temp_dir.h"

namespace {

TEST(FileBytes, WritesAndReadsBackMoreThanOneBuffer) {
  TempDir dir;
  // Zero bytes also show that the length comes from the string and not from a terminator.
  const std::string bytes(200000, '\0');
  const std::string path = dir / "data.bin";
  {
    platform::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    ASSERT_TRUE(platform::WriteAll(fd.get(), bytes));
  }
  std::string read;
  ASSERT_TRUE(platform::ReadWholeFile(path, read));
  EXPECT_EQ(read, bytes);
}

TEST(FileBytes, AMissingFileFailsWithErrnoAndLeavesTheBufferAndLastErrorAlone) {
  TempDir dir;
  std::string bytes = "before";
  platform::SetLastError(0);
  EXPECT_FALSE(platform::ReadWholeFile(dir / "missing", bytes));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(bytes, "before");
  EXPECT_EQ(platform::GetLastError(), 0u);
}

TEST(FileBytes, CopiesWhatIsLeftToRead) {
  TempDir dir;
  const std::string bytes(150000, 'k');
  platform::UniqueFd from(open(dir.Write("from", "skip" + bytes).c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(from);
  char skipped[4];
  // Moves the offset of `from` past "skip". CopyAll must start at that offset: 150000 bytes are
  // expected, not 150004.
  ASSERT_EQ(read(from.get(), skipped, sizeof skipped), 4);
  {
    platform::UniqueFd to(open((dir / "to").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(to);
    ASSERT_TRUE(platform::CopyAll(from.get(), to.get()));
  }
  EXPECT_EQ(ReadFile(dir / "to"), bytes);
}

TEST(FileBytes, AWriteToAClosedDescriptorFails) {
  errno = 0;
  EXPECT_FALSE(platform::WriteAll(-1, "x"));
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
