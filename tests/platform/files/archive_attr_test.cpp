#include "platform/files/archive_attr.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <fstream>
#include <thread>

#include "platform/base/last_error.h"
#include "tests/fakes/faulty_file_system.h"
#include "tests/fakes/temp_dir.h"

namespace {

constexpr char kAttribute[] = "user.test.archive";

// The bit as every look sees it: through the file, by the path with the
// status just taken, and with the attribute read ahead on another thread.
bool ArchiveBit(const platform::ArchiveAttr& attr, const std::string& path) {
  bool set = false;
  EXPECT_TRUE(attr.IsSet(path, set)) << path;
  struct stat status;
  bool set_by_path = !set;
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  EXPECT_TRUE(attr.IsSet(path, status, set_by_path)) << path;
  EXPECT_EQ(set_by_path, set) << path;
  platform::ArchiveAttr::Look look;
  std::thread([&] { look = attr.LookAt(path, status); }).join();
  bool set_ahead = !set;
  EXPECT_TRUE(attr.IsSet(path, look, set_ahead)) << path;
  EXPECT_EQ(set_ahead, set) << path;
  return set;
}

void Rewrite(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
  // A rewrite within the same clock tick may keep the mtime; make it differ.
  struct timespec times[2] = {{0, UTIME_NOW}, {1700000000, 1}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A file system without extended attributes (tmpfs, some FUSE and NFS mounts).
class NoAttributes {
 public:
  NoAttributes() {
    files.Fail(FaultyFileSystem::kGetAttribute, ENOTSUP, 0, FaultyFileSystem::kAlways);
    files.Fail(FaultyFileSystem::kSetAttribute, ENOTSUP, 0, FaultyFileSystem::kAlways);
  }
  FaultyFileSystem files;
};

// Both stores behave alike: a new file has the bit, a reset clears it, a later
// write sets it again, and a reset of one file leaves another alone.
class ArchiveAttrTest : public ::testing::TestWithParam<bool> {};

TEST_P(ArchiveAttrTest, ResetUntilTheFileChanges) {
  TempDir dir;
  NoAttributes without;
  platform::ArchiveAttr attr(kAttribute, dir / "section.archive",
                             GetParam() ? without.files : platform::RealFileSystem());
  std::string a = dir.Write("a.txt", "one");
  std::string b = dir.Write("b.txt", "two");
  EXPECT_TRUE(ArchiveBit(attr, a));
  ASSERT_TRUE(attr.Reset(a));
  EXPECT_FALSE(ArchiveBit(attr, a));
  EXPECT_TRUE(ArchiveBit(attr, b));
  Rewrite(a, "one, changed");
  EXPECT_TRUE(ArchiveBit(attr, a));
  ASSERT_TRUE(attr.Reset(a));
  EXPECT_FALSE(ArchiveBit(attr, a));
}

INSTANTIATE_TEST_SUITE_P(Stores, ArchiveAttrTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "StateFile" : "Xattr"; });

// The fingerprint goes to the attribute the program named, and only there: a
// program that names another sees the bit still set.
TEST(ArchiveAttr, TheFingerprintIsKeptInTheAttributeNamed) {
  TempDir dir;
  const std::string a = dir.Write("a.txt", "one");
  platform::ArchiveAttr attr(kAttribute, "");
  if (!attr.Reset(a)) GTEST_SKIP() << "no extended attributes where the test's files are";
  char value[128] = {};
  const ssize_t size = getxattr(a.c_str(), kAttribute, value, sizeof value - 1);
  ASSERT_GT(size, 0);
  struct stat st;
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  EXPECT_EQ(std::string(value, size), platform::ArchiveFingerprint(st));
  EXPECT_FALSE(ArchiveBit(attr, a));
  EXPECT_TRUE(ArchiveBit(platform::ArchiveAttr("user.another.archive", ""), a));
}

// Attributes stored by earlier runs (and by other tools) hold this text: it
// must not change.
TEST(ArchiveFingerprint, IsNanosecondTimeSizeAndInode) {
  const struct {
    time_t seconds;
    long nanoseconds;
    off_t size;
    ino_t inode;
    const char* text;
  } cases[] = {
      {1700000000, 1, 12, 345, "1700000000000000001:12:345"},
      {0, 0, 0, 0, "0:0:0"},
      {-1, 500, 7, 1, "-999999500:7:1"},  // before 1970
      {1, 0, 9223372036854775807, 18446744073709551615ULL, "1000000000:9223372036854775807:18446744073709551615"},
  };
  for (const auto& c : cases) {
    struct stat st = {};
    st.st_mtim = {c.seconds, c.nanoseconds};
    st.st_size = c.size;
    st.st_ino = c.inode;
    EXPECT_EQ(platform::ArchiveFingerprint(st), c.text);
  }
}

TEST(ArchiveFingerprint, DifferingOnlyInTheInode) {
  const struct {
    const char* a;
    const char* b;
    bool only_inode;
  } cases[] = {
      {"1700000000000000001:12:345", "1700000000000000001:12:678", true},
      {"1700000000000000001:12:345", "1700000000000000001:12:345", false},
      {"1700000000000000001:12:345", "1700000000000000001:13:345", false},
      {"1700000000000000001:12:345", "1700000000000000002:12:678", false},
      {"1700000000000000001:12:345", "170000000000000000:112:345", false},
      {"no inode", "no inode either", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FingerprintsDifferOnlyInInode(c.a, c.b), c.only_inode) << c.a << " " << c.b;
  }
}

TEST(ArchiveFingerprint, InodesOfOrdinaryFileSystemsSurviveRemounts) {
  TempDir dir;
  EXPECT_TRUE(platform::InodeNumbersSurviveRemount(dir.path()));
  EXPECT_TRUE(platform::InodeNumbersSurviveRemount("/proc/self/status"));
}

// A file put in place of the one looked at (another inode, reset itself)
// counts as set: it is taken rather than skipped unsent.
TEST_P(ArchiveAttrTest, AFileReplacedAfterTheLookIsSet) {
  TempDir dir;
  NoAttributes without;
  platform::ArchiveAttr attr(kAttribute, dir / "section.archive", GetParam() ? without.files : platform::RealFileSystem());
  const std::string looked_at = dir.Write("a.txt", "one");
  const std::string replacement = dir.Write("b.txt", "one");
  ASSERT_TRUE(attr.Reset(looked_at));
  ASSERT_TRUE(attr.Reset(replacement));
  struct stat status;
  ASSERT_EQ(lstat(looked_at.c_str(), &status), 0);
  ASSERT_EQ(rename(replacement.c_str(), looked_at.c_str()), 0);
  bool set = false;
  EXPECT_TRUE(attr.IsSet(looked_at, status, set));
  EXPECT_TRUE(set);
}

TEST(ArchiveAttr, StateFileIsCreatedPrivate) {
  TempDir dir;
  NoAttributes without;
  platform::ArchiveAttr attr(kAttribute, dir / "archive/Kestro/section.archive", without.files);
  ASSERT_TRUE(attr.Reset(dir.Write("a", "x")));
  struct stat st;
  ASSERT_EQ(stat((dir / "archive/Kestro/section.archive").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The state file is read once; later looks read only what was appended
// since (by this object or another process), a line only once it is
// complete, and the whole file again once it was rewritten.
TEST(ArchiveAttr, TheStateFileIsReadAgainOnlyWhereItChanged) {
  TempDir dir;
  NoAttributes without;
  const std::string state = dir / "section.archive";
  platform::ArchiveAttr reader(kAttribute, state, without.files);
  platform::ArchiveAttr writer(kAttribute, state, without.files);
  const std::string a = dir.Write("a", "x");
  const std::string b = dir.Write("b", "y");
  ASSERT_TRUE(writer.Reset(a));
  EXPECT_FALSE(ArchiveBit(reader, a));
  EXPECT_TRUE(ArchiveBit(reader, b));
  struct stat st;
  ASSERT_EQ(lstat(b.c_str(), &st), 0);
  const std::string line = platform::ArchiveFingerprint(st) + "\t" + b;
  std::ofstream(state, std::ios::app) << line.substr(0, 5);  // a line being written
  EXPECT_TRUE(ArchiveBit(reader, b));
  std::ofstream(state, std::ios::app) << line.substr(5) << "\n";
  EXPECT_FALSE(ArchiveBit(reader, b));
  EXPECT_FALSE(ArchiveBit(reader, a));
  std::ofstream(state, std::ios::trunc) << line << "\n";  // rewritten: only b is recorded now
  EXPECT_TRUE(ArchiveBit(reader, a));
  EXPECT_FALSE(ArchiveBit(reader, b));
  // Rewritten longer than before: a record of a, then b's again.
  ASSERT_EQ(lstat(a.c_str(), &st), 0);
  std::ofstream(state, std::ios::trunc) << platform::ArchiveFingerprint(st) << "\t" << a << "\n" << line << "\n";
  EXPECT_FALSE(ArchiveBit(reader, a));
  EXPECT_FALSE(ArchiveBit(reader, b));
  std::ofstream(state, std::ios::trunc) << "0:0:0\t" << a << "\n" << line << "\n" << line << "\n";
  EXPECT_TRUE(ArchiveBit(reader, a)) << "another fingerprint, in a file longer than the one read";
}

TEST(ArchiveAttr, WithoutAnyStoreResetFails) {
  TempDir dir;
  NoAttributes without;
  platform::ArchiveAttr attr(kAttribute, "", without.files);
  std::string a = dir.Write("a", "x");
  EXPECT_FALSE(attr.Reset(a));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorNotSupported);
  EXPECT_TRUE(ArchiveBit(attr, a));
}

TEST(ArchiveAttr, MissingFileAndSymbolicLink) {
  TempDir dir;
  platform::ArchiveAttr attr(kAttribute, dir / "s");
  bool set = false;
  EXPECT_FALSE(attr.IsSet(dir / "absent", set));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
  std::string target = dir.Write("t", "x");
  ASSERT_EQ(symlink(target.c_str(), (dir / "link").c_str()), 0);
  EXPECT_FALSE(attr.Reset(dir / "link"));  // never follows a planted link
}

}  // namespace
