#include "platform/files/fingerprint_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/fakes/faulty_file_system.h"
#include "tests/fakes/temp_dir.h"

namespace platform {
namespace {

// Names are bytes from the file system: separators, escapes and line feeds too.
const std::string kNames[] = {"report.bak", "sub/dir/x.csv", "a\\nb", "tab\there", "line\nfeed", "caf\xe9"};

size_t LinesOf(const std::string& path) {
  std::string text = ReadFile(path);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

class FingerprintLogTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_ / "state/archive/svc/section.settled"; }

  // The log as a restarted process reads it.
  FingerprintLog Reloaded() const {
    FingerprintLog log(Path());
    EXPECT_TRUE(log.Load());
    return log;
  }

  TempDir dir_;
};

TEST_F(FingerprintLogTest, RecordsOutliveTheProcessAndTheLastLineOfANameWins) {
  {
    FingerprintLog log(Path());
    ASSERT_TRUE(log.Load()) << "a missing file is an empty one";
    for (const std::string& name : kNames) ASSERT_TRUE(log.Set(name, "100:5:7")) << name;
    ASSERT_TRUE(log.Set("report.bak", "200:6:8"));
    ASSERT_TRUE(log.Erase("sub/dir/x.csv"));
    ASSERT_TRUE(log.Erase("never recorded"));
  }
  FingerprintLog log = Reloaded();
  EXPECT_EQ(log.ignored_lines(), 0u);
  EXPECT_EQ(log.size(), 5u);
  ASSERT_NE(log.Find("report.bak"), nullptr);
  EXPECT_EQ(*log.Find("report.bak"), "200:6:8");
  EXPECT_EQ(log.Find("sub/dir/x.csv"), nullptr);
  for (const char* name : {"a\\nb", "tab\there", "line\nfeed", "caf\xe9"}) {
    ASSERT_NE(log.Find(name), nullptr) << name;
    EXPECT_EQ(*log.Find(name), "100:5:7") << name;
  }
  struct stat st;
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir_ / "state/archive").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A line that a crash cut short or spoilt is passed over; the records around
// it hold, and the next record is a line of its own.
TEST_F(FingerprintLogTest, CutAndSpoiltLinesAreIgnored) {
  std::filesystem::create_directories(dir_ / "state/archive/svc");
  const std::string spoilt[] = {
      "1:2\tshort.csv",    "1:2:3:4\tlong.csv", "x:2:3\tletters.csv", "1:2:3 space.csv", "1:2:3\t",
      "1:2:3\tbad\\qescape", "1:2:3\ttwo\ttabs",  std::string("1:2:3\tnul\0.csv", 14),
  };
  std::ofstream out(Path(), std::ios::binary);
  out << "1:2:3\tgood.csv\n\n";
  for (const std::string& line : spoilt) out << line << "\n";
  out << "-5:2:3\tbefore-1970.csv\n"
      << "4:5:6\tcut.cs";
  out.close();
  {
    FingerprintLog log(Path());
    ASSERT_TRUE(log.Load());
    EXPECT_EQ(log.ignored_lines(), std::size(spoilt) + 2);  // and the empty line
    EXPECT_EQ(log.size(), 2u);
    EXPECT_NE(log.Find("good.csv"), nullptr);
    EXPECT_NE(log.Find("before-1970.csv"), nullptr);
    EXPECT_EQ(log.Find("cut.cs"), nullptr);
    ASSERT_TRUE(log.Set("after.csv", "7:8:9"));
  }
  FingerprintLog log = Reloaded();
  EXPECT_EQ(log.ignored_lines(), 0u) << "written anew once read";
  EXPECT_EQ(log.size(), 3u);
  ASSERT_NE(log.Find("after.csv"), nullptr);
  EXPECT_EQ(*log.Find("after.csv"), "7:8:9");
}

// However many changes, the file holds about as many lines as live records.
TEST_F(FingerprintLogTest, ManyChangesKeepTheFileSmall) {
  FingerprintLog log(Path());
  ASSERT_TRUE(log.Load());
  for (int i = 0; i < 400; ++i) {
    const std::string name = "file" + std::to_string(i % 10) + ".bak";
    ASSERT_TRUE(log.Set(name, std::to_string(i) + ":1:1"));
    if (i % 3 == 0) {
      ASSERT_TRUE(log.Erase(name));
    }
  }
  EXPECT_LE(LinesOf(Path()), 2 * log.size() + 64);
  EXPECT_FALSE(std::filesystem::exists(Path() + ".tmp"));
  FingerprintLog reloaded = Reloaded();
  ASSERT_EQ(reloaded.size(), log.size());
  for (int i = 0; i < 10; ++i) {
    const std::string name = "file" + std::to_string(i) + ".bak";
    ASSERT_EQ(reloaded.Find(name) == nullptr, log.Find(name) == nullptr) << name;
    if (log.Find(name) != nullptr) {
      EXPECT_EQ(*reloaded.Find(name), *log.Find(name)) << name;
    }
  }
}

// A write that fails says so and keeps the record in memory; a line it left
// half written spoils no other.
TEST_F(FingerprintLogTest, AFailedWriteIsReportedAndSpoilsNoOtherRecord) {
  struct Case {
    const char* what;
    FaultyFileSystem::Call call;
    int error;
  } cases[] = {
      {"fsync", FaultyFileSystem::kSync, EIO},
      {"write", FaultyFileSystem::kWrite, ENOSPC},
      {"open", FaultyFileSystem::kOpen, EACCES},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_ / "state");
    FaultyFileSystem files;
    FingerprintLog log(Path(), files);
    ASSERT_TRUE(log.Load());
    ASSERT_TRUE(log.Set("first.bak", "1:1:1")) << c.what;
    files.Fail(c.call, c.error);
    errno = 0;
    EXPECT_FALSE(log.Set("second.bak", "2:2:2")) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
    ASSERT_NE(log.Find("second.bak"), nullptr) << c.what;
    ASSERT_TRUE(log.Set("third.bak", "3:3:3")) << c.what;
    FingerprintLog reloaded = Reloaded();
    EXPECT_NE(reloaded.Find("first.bak"), nullptr) << c.what;
    EXPECT_NE(reloaded.Find("third.bak"), nullptr) << c.what;
    EXPECT_EQ(reloaded.ignored_lines(), 0u) << c.what;
  }
  // A disk that fills within a line: the part written is passed over.
  std::filesystem::remove_all(dir_ / "state");
  FaultyFileSystem files;
  FingerprintLog log(Path(), files);
  ASSERT_TRUE(log.Set("first.bak", "1:1:1"));
  files.FillDiskAfter(5);
  EXPECT_FALSE(log.Set("second.bak", "2:2:2"));
  files.FillDiskAfter(1000);
  ASSERT_TRUE(log.Set("third.bak", "3:3:3"));
  FingerprintLog reloaded = Reloaded();
  EXPECT_EQ(reloaded.size(), 2u);
  EXPECT_NE(reloaded.Find("third.bak"), nullptr);
  EXPECT_EQ(reloaded.ignored_lines(), 1u);
}

// Records the map never read stay in the file: however many changes follow a
// failed read (or none at all), they are appended, never written over it.
TEST_F(FingerprintLogTest, AFileNotReadIsNeverWrittenAnew) {
  for (const bool read_fails : {true, false}) {
    std::filesystem::remove_all(dir_ / "state");
    {
      FingerprintLog log(Path());
      ASSERT_TRUE(log.Load());
      ASSERT_TRUE(log.Set("kept.bak", "1:1:1"));
    }
    FaultyFileSystem files;
    FingerprintLog log(Path(), files);
    if (read_fails) {
      files.Fail(FaultyFileSystem::kRead, EIO);
      EXPECT_FALSE(log.Load());
    }
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(log.Set("often.bak", std::to_string(i) + ":1:1")) << i;
    FingerprintLog reloaded = Reloaded();
    ASSERT_NE(reloaded.Find("kept.bak"), nullptr) << read_fails;
    EXPECT_EQ(*reloaded.Find("kept.bak"), "1:1:1");
    ASSERT_NE(reloaded.Find("often.bak"), nullptr) << read_fails;
    EXPECT_EQ(*reloaded.Find("often.bak"), "99:1:1");
  }
}

TEST_F(FingerprintLogTest, AFileThatCannotBeReadIsReportedAndNoPathKeepsToMemory) {
  std::filesystem::create_directories(Path());  // a directory where the file should be
  FingerprintLog log(Path());
  errno = 0;
  EXPECT_FALSE(log.Load());
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(log.size(), 0u);

  FingerprintLog memory("");
  ASSERT_TRUE(memory.Load());
  ASSERT_TRUE(memory.Set("a.bak", "1:1:1"));
  ASSERT_TRUE(memory.Erase("a.bak"));
  EXPECT_EQ(memory.size(), 0u);
}

}  // namespace
}  // namespace platform
