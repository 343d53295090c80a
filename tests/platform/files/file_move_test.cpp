/*
 * Checks that a move never overwrites its target: within one file system, from /dev/shm to
 * another, and on a bindfs mount that refuses the no-replace rename. The tests look at the source
 * as well as the target, since a refused move must leave the source whole. BindFsMount shows one
 * temporary directory through another for the length of a test and keeps the reason when it
 * cannot, from which the test decides between skipping and failing.
 */
#include "platform/files/file_move.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/base/last_error.h"
#include "tests/fakes/temp_dir.h"

// POSIX leaves it to the program to declare this; it hands the test's own environment to bindfs.
extern char** environ;

namespace {

constexpr char kCopyPrefix[] = ".app-move-";  // the hidden copies of the program under test

TEST(MoveFileNoReplace, RenamesWithinAFileSystem) {
  TempDir dir;
  std::string source = dir.Write("a.txt", "alpha");
  ASSERT_TRUE(platform::MoveFileNoReplace(source, dir / "b.txt", kCopyPrefix));
  EXPECT_EQ(access(source.c_str(), F_OK), -1);
  EXPECT_EQ(ReadFile(dir / "b.txt"), "alpha");
}

TEST(MoveFileNoReplace, NeverReplacesAnExistingTarget) {
  TempDir dir;
  std::string source = dir.Write("a.txt", "new");
  std::string target = dir.Write("b.txt", "old");
  // Cleared first, so the file-exists code below can only come from this move.
  platform::SetLastError(0);
  EXPECT_FALSE(platform::MoveFileNoReplace(source, target, kCopyPrefix));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileExists);
  EXPECT_EQ(ReadFile(source), "new");
  EXPECT_EQ(ReadFile(target), "old");
}

TEST(MoveFileNoReplace, CopiesAcrossFileSystemsKeepingTimes) {
  // The copy path is reached only when /dev/shm and the default temporary directory lie on
  // different file systems.
  TempDir shm("/dev/shm");
  TempDir disk;
  std::string source = shm.Write("data.bin", std::string(200000, 'z'));
  // utimensat takes the access time first and the modification time second, so 1234567890 is the
  // value the copy must carry; a file merely written anew would show the current time.
  struct timespec times[2] = {{1000000000, 0}, {1234567890, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  ASSERT_TRUE(platform::MoveFileNoReplace(source, disk / "data.bin", kCopyPrefix));
  EXPECT_EQ(access(source.c_str(), F_OK), -1);
  EXPECT_EQ(ReadFile(disk / "data.bin"), std::string(200000, 'z'));
  struct stat st;
  ASSERT_EQ(stat((disk / "data.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
  // No temporary file is left beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 1);
}

TEST(MoveFileNoReplace, AcrossFileSystemsOntoAnExistingTargetKeepsBoth) {
  TempDir shm("/dev/shm");
  TempDir disk;
  std::string source = shm.Write("x", "from shm");
  std::string target = disk.Write("x", "on disk");
  EXPECT_FALSE(platform::MoveFileNoReplace(source, target, kCopyPrefix));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileExists);
  EXPECT_EQ(ReadFile(source), "from shm");
  EXPECT_EQ(ReadFile(target), "on disk");
  // The one entry is the old target; a second would be a copy the refused move left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 1);
}

// A FUSE mount of a temporary directory through bindfs, which refuses
// RENAME_NOREPLACE (EINVAL) as NFS and CIFS do, for one test. Needs bindfs
// (scripts/install-deps.sh installs it) and the right to mount.
class BindFsMount {
 public:
  // gtest's fatal assertions cannot be used in a constructor, so the outcome goes into fields that
  // the test reads.
  BindFsMount() {
    std::string source = backing_.path(), target = mount_point();
    // argv points into the named strings above, which must stay alive until the child has been
    // started.
    char* argv[] = {const_cast<char*>("bindfs"), source.data(), target.data(), nullptr};
    pid_t pid;
    int status = 0;
    if (posix_spawnp(&pid, "bindfs", nullptr, nullptr, argv, environ) != 0) {
      missing_ = true;
      problem_ = "bindfs is missing (scripts/install-deps.sh installs it)";
      return;
    }
    // By default bindfs goes into the background once it has mounted, so the spawned process exits
    // and status 0 means the mount is up. An end by signal counts as not mounted.
    mounted_ = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!mounted_) problem_ = "bindfs could not mount " + target + " (status " + std::to_string(status) + ")";
  }
  ~BindFsMount() {
    // MNT_DETACH takes the mount away even while it is busy. It belongs in the destructor body,
    // because the members, and with them the directories, are destroyed right after it.
    if (mounted_) umount2(mount_point().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool missing() const { return missing_; }
  // Why it is not mounted.
  const std::string& problem() const { return problem_; }
  std::string mount_point() const { return mount_point_.path(); }

 private:
  TempDir backing_;
  TempDir mount_point_;  // removed after the unmount
  bool mounted_ = false;
  bool missing_ = false;
  std::string problem_;
};

TEST(MoveFileNoReplace, IntoAndWithinAFileSystemWithoutNoReplace) {
  BindFsMount fuse;
  // An ordinary user may lack the right to mount FUSE file systems; root has it.
  if (!fuse.mounted() && !fuse.missing() && geteuid() != 0) {
    GTEST_SKIP() << fuse.problem() << ": an ordinary user may not mount FUSE here (root may)";
  }
  // A missing bindfs is not skipped for any user: it gets here and fails with its reason.
  ASSERT_TRUE(fuse.mounted()) << fuse.problem();
  TempDir disk;
  const std::string inside = fuse.mount_point();
  std::string source = disk.Write("in.txt", "across");
  ASSERT_TRUE(platform::MoveFileNoReplace(source, inside + "/in.txt", kCopyPrefix)) << platform::GetLastError();
  EXPECT_EQ(ReadFile(inside + "/in.txt"), "across");
  EXPECT_EQ(access(source.c_str(), F_OK), -1);
  // Both names are on the mount now, so the obstacle is no longer a second file system but the
  // refused no-replace flag.
  ASSERT_TRUE(platform::MoveFileNoReplace(inside + "/in.txt", inside + "/moved.txt", kCopyPrefix));
  EXPECT_EQ(ReadFile(inside + "/moved.txt"), "across");
  // Still never over an existing file, and nothing left behind.
  source = disk.Write("in.txt", "second");
  EXPECT_FALSE(platform::MoveFileNoReplace(source, inside + "/moved.txt", kCopyPrefix));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileExists);
  EXPECT_EQ(ReadFile(inside + "/moved.txt"), "across");
  EXPECT_EQ(ReadFile(source), "second");
  // Only moved.txt may remain: in.txt was renamed away and the refused move adds nothing.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(inside), {}), 1);
}

TEST(MoveFileNoReplace, MissingSourceOrTargetDirectory) {
  TempDir dir;
  EXPECT_FALSE(platform::MoveFileNoReplace(dir / "absent", dir / "b", kCopyPrefix));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
  std::string source = dir.Write("a", "kept");
  EXPECT_FALSE(platform::MoveFileNoReplace(source, dir / "no/such/dir/a", kCopyPrefix));
  EXPECT_EQ(ReadFile(source), "kept");
}

}  // namespace
