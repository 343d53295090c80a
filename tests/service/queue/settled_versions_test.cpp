#include "service/queue/settled_versions.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/archive_attr.h"
#include "tests/fakes/faulty_file_system.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/temp_dir.h"

namespace {

class SettledVersionsTest : public ::testing::Test {
 protected:
  SettledVersionsTest() {
    ClearLoggedMessages();
    std::filesystem::create_directories(dir_ / "in");
  }

  std::string In(const std::string& name) const { return dir_ / ("in/" + name); }
  std::string Records() const { return dir_ / "archive/svc/s.settled"; }
  struct stat StatusOf(const std::string& name) const {
    struct stat status {};
    EXPECT_EQ(lstat(In(name).c_str(), &status), 0) << name;
    return status;
  }

  TempDir dir_;
};

// What the section wrote stays its own across a restart, until anyone else
// changes it; a change or removal seen before the restart is remembered too.
TEST_F(SettledVersionsTest, TheSectionsOwnWritesStaySettledAcrossARestart) {
  const char* const names[] = {"report.bak", "report.csv", "changed.bak", "gone.bak"};
  for (const char* name : names) dir_.Write("in/" + std::string(name), name);
  {
    GSettledVersions settled("s", Records());
    for (const char* name : names) settled.Record(name, StatusOf(name));
    std::filesystem::remove(In("gone.bak"));
    settled.ForgetIfGone("gone.bak", In("gone.bak"));
  }
  std::ofstream(In("changed.bak"), std::ios::app) << " and a note";
  dir_.Write("in/gone.bak", "someone else's");
  GSettledVersions settled("s", Records());
  EXPECT_TRUE(settled.Matches("report.bak", StatusOf("report.bak"), In("report.bak")));
  EXPECT_TRUE(settled.IsAsWritten("report.csv", In("report.csv")));
  EXPECT_FALSE(settled.IsAsWritten("changed.bak", In("changed.bak")));
  EXPECT_FALSE(settled.IsAsWritten("gone.bak", In("gone.bak")));
  EXPECT_FALSE(settled.Matches("never.csv", StatusOf("report.bak"), In("report.bak")));
  EXPECT_TRUE(LoggedMessages().empty()) << LoggedMessages().front();
}

// Inode numbers that a remount keeps (every file system but FAT and exFAT)
// tell versions apart: the same time and size under another inode is a new
// file.
TEST_F(SettledVersionsTest, AnotherInodeIsAnotherVersionWhereInodesSurviveRemounts) {
  dir_.Write("in/report.bak", "original");
  ASSERT_TRUE(platform::InodeNumbersSurviveRemount(In("report.bak")));
  GSettledVersions settled("s", Records());
  settled.Record("report.bak", StatusOf("report.bak"));
  struct stat other_inode = StatusOf("report.bak");
  ++other_inode.st_ino;
  EXPECT_FALSE(settled.Matches("report.bak", other_inode, In("report.bak")));
}

// A records file that cannot be written or read is an error in the log; the
// records in memory still keep the section from its own writes.
TEST_F(SettledVersionsTest, FailuresOfTheRecordsFileAreLogged) {
  dir_.Write("in/report.bak", "original");
  FaultyFileSystem files;
  files.Fail(FaultyFileSystem::kSync, EIO);
  GSettledVersions settled("s", Records(), files);
  settled.Record("report.bak", StatusOf("report.bak"));
  EXPECT_TRUE(settled.Matches("report.bak", StatusOf("report.bak"), In("report.bak")));
  EXPECT_EQ(CountLogged("In s: cannot write to '" + Records() +
                        "', the record of the files this section wrote: "
                        "A device attached to the system is not functioning. (31)"),
            1)
      << testing::PrintToString(LoggedMessages());

  std::filesystem::create_directories(dir_ / "unreadable.settled");
  GSettledVersions unreadable("s", dir_ / "unreadable.settled");
  EXPECT_EQ(CountLogged("In s: cannot read '" + (dir_ / "unreadable.settled") +
                        "', the record of the files this section wrote: "),
            1)
      << testing::PrintToString(LoggedMessages());

  std::filesystem::create_directories(dir_ / "spoilt");
  std::ofstream(dir_ / "spoilt/s.settled") << "1:2:3\tgood.bak\nnonsense\n";
  GSettledVersions spoilt("s", dir_ / "spoilt/s.settled");
  EXPECT_EQ(CountLogged("In s: 1 unreadable lines ignored in '" + (dir_ / "spoilt/s.settled") + "'"), 1)
      << testing::PrintToString(LoggedMessages());
}

}  // namespace
