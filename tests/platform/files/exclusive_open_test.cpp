/*
 * Checks opening a file only while nobody else has it open, which rests on Linux file leases: the
 * kernel refuses a write lease while other opens exist, and signals the holder when another
 * process tries to open the file. The last error tells a busy file, a sharing violation, from one
 * that cannot be opened this way at all.
 */
#include "platform/files/exclusive_open.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/base/last_error.h"
#include "tests/fakes/temp_dir.h"

namespace {

using platform::ExclusiveFile;

TEST(ExclusiveOpenTest, AFileNobodyHoldsOpensWithALease) {
  TempDir dir;
  dir.Write("f.txt", "data");
  ExclusiveFile file;
  ASSERT_TRUE(file.Open((dir / "f.txt").c_str()));
  EXPECT_TRUE(file.leased());
  struct stat st;
  ASSERT_EQ(fstat(file.fd(), &st), 0);
  EXPECT_EQ(file.status().st_ino, st.st_ino) << "the status the open took";
  EXPECT_EQ(file.status().st_size, 4);
  char buf[8] = {};
  EXPECT_EQ(read(file.fd(), buf, sizeof buf), 4);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
}

TEST(ExclusiveOpenTest, AFileOpenElsewhereIsBusy) {
  TempDir dir;
  dir.Write("f.txt", "x");
  // A reader makes the file as busy as a writer does.
  for (int flags : {O_WRONLY | O_APPEND, O_RDONLY}) {
    int other = open((dir / "f.txt").c_str(), flags);
    ASSERT_GE(other, 0);
    ExclusiveFile file;
    EXPECT_FALSE(file.Open((dir / "f.txt").c_str())) << flags;
    EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation);
    close(other);
    // The same object is used again: a failed open must leave it ready for another try.
    EXPECT_TRUE(file.Open((dir / "f.txt").c_str())) << "after the other closed";
  }
}

TEST(ExclusiveOpenTest, AnotherProgramOpeningWhileWeHoldTheLeaseDoesNotKillUs) {
  TempDir dir;
  dir.Write("f.txt", "x");
  ExclusiveFile file;
  ASSERT_TRUE(file.Open((dir / "f.txt").c_str()));
  pid_t child = fork();
  if (child == 0) {
    // Breaks our lease: we get SIGIO, which must not end the test process.
    int fd = open((dir / "f.txt").c_str(), O_WRONLY | O_NONBLOCK);
    // _exit skips destructors, so the child does not remove the temporary directory that the
    // parent still uses. Status 0 stands for the refused open.
    _exit(fd < 0 ? 0 : 1);  // with O_NONBLOCK the open is refused while the lease holds
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(file.IsOpen());
}

TEST(ExclusiveOpenTest, LinksFifosAndDirectoriesAreRefusedWithoutBlocking) {
  TempDir dir;
  dir.Write("target.txt", "x");
  symlink((dir / "target.txt").c_str(), (dir / "link").c_str());
  mkfifo((dir / "fifo").c_str(), 0644);
  std::filesystem::create_directory(dir / "sub");
  // A plain open of a fifo waits for its other end, so an open that blocks would hang the test
  // here.
  for (const char* name : {"link", "fifo", "sub", "missing"}) {
    ExclusiveFile file;
    EXPECT_FALSE(file.Open((dir / name).c_str())) << name;
    // None of these is busy, and the error must not suggest that waiting for another program would
    // help.
    EXPECT_NE(platform::GetLastError(), platform::kErrorSharingViolation) << name;
  }
}

}  // namespace
