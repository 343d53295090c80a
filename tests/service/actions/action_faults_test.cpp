// The response actions when the file system fails under them: a full disk, an
// I/O error on fsync, a short write, a copy that cannot be put in place. Each
// case ends with every byte of the file in exactly one place, and no
// temporary file left behind.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/system/system_texts.h"
#include "platform/base/last_error.h"
#include "service/actions/action_runner.h"
#include "service/config/service_identity.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/faulty_file_system.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using F = FaultyFileSystem;

constexpr char kContents[] = "a file that must never be lost";

// Every regular file below `root`, by its path relative to it, with its contents.
std::map<std::string, std::string> FilesUnder(const std::string& root) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) found[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
  }
  return found;
}

class ActionFaultsTest : public ::testing::Test {
 protected:
  ActionFaultsTest() {
    fs::create_directories(dir_ / "in");
    dir_.Write("in/a.txt", kContents);
    GFileEntry file("a.txt");
    file.tries = 1;
    lstat((dir_ / "in/a.txt").c_str(), &file.status);
    entry_ = &files_.Insert(std::move(file));
    ClearLoggedMessages();
  }

  void Run(const char* action, int status, const GStr* body = nullptr, GSettledVersions* settled = nullptr) {
    GResponseActionList actions;
    actions.Append(GStr::Format("%d", status), action);
    const GStr section("s");
    const GStr directory((dir_ / "in").c_str());
    const GActionScope scope{section, directory, false, files_, archive_, nullptr, 0, faulty_, settled};
    RunActions(actions, scope, *entry_, status, body);
  }

  static std::string DiskFull() { return GetErrorText(platform::Win32ErrorFromErrno(ENOSPC)).str(); }
  static std::string IoError() { return GetErrorText(platform::Win32ErrorFromErrno(EIO)).str(); }

  TempDir dir_;
  FakeClock clock_{2026, 12, 12, 10, 0, 0};
  ScopedClock use_clock_{clock_};
  F faulty_;
  platform::ArchiveAttr archive_{kArchiveAttributeName, ""};
  GFileList files_;
  GFileEntry* entry_ = nullptr;
};

// A move to another file system copies the file and removes the source only
// once the copy is complete, synced and in place.
TEST_F(ActionFaultsTest, AMoveAcrossFileSystemsThatFailsKeepsTheSourceAlone) {
  const struct {
    const char* name;
    std::function<void(F&)> fault;
    std::string error;
  } cases[] = {
      {"disk full", [](F& f) { f.FillDiskAfter(7); }, DiskFull()},
      {"EIO on fsync", [](F& f) { f.Fail(F::kSync, EIO); }, IoError()},
      {"linking the copy into place", [](F& f) { f.Fail(F::kLinkFile, EIO); }, IoError()},
      {"renaming a hidden copy into place (no unnamed files)",
       [](F& f) {
         f.Fail(F::kOpen, EOPNOTSUPP, 1);
         f.Fail(F::kRename, EIO);
       },
       IoError()},
      {"write error", [](F& f) { f.Fail(F::kWrite, EIO); }, IoError()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "out");
    faulty_ = F();
    faulty_.Fail(F::kRename, EXDEV);  // the plain rename: another file system
    c.fault(faulty_);
    ClearLoggedMessages();
    Run(("move " + (dir_ / "out")).c_str(), 200);

    EXPECT_EQ(FilesUnder(dir_.path()), (std::map<std::string, std::string>{{"in/a.txt", kContents}}));
    EXPECT_FALSE(entry_->removed());
    EXPECT_TRUE(entry_->active());
    EXPECT_EQ(entry_->next_try(), clock_.NowSeconds() + 300) << "due again after a failed move";
    EXPECT_EQ(CountLogged("In s: moving file '" + dir_ / "in/a.txt" + "' to '" + dir_ / "out/a.txt" + "' failed: " +
                          c.error + " (retrying in 300 seconds)"),
              1);
  }
}

TEST_F(ActionFaultsTest, AMoveAcrossFileSystemsWithShortWritesCopiesEveryByte) {
  faulty_.Fail(F::kRename, EXDEV);
  faulty_.LimitWrites(3);
  Run(("move " + (dir_ / "out")).c_str(), 200);
  EXPECT_EQ(FilesUnder(dir_.path()), (std::map<std::string, std::string>{{"out/a.txt", kContents}}));
  EXPECT_TRUE(entry_->removed());
  EXPECT_EQ(faulty_.Calls(F::kWrite), 10) << "30 bytes, 3 at a time";
}

// replacefile keeps the old contents as the backup and puts the new ones in
// place only when they are complete.
TEST_F(ActionFaultsTest, AReplaceThatFailsLeavesTheOldContentsInTheBackupAndNoPartialFile) {
  const GStr body("the answer of the destination");
  const struct {
    const char* name;
    std::function<void(F&)> fault;
    std::string error;
  } cases[] = {
      {"disk full", [](F& f) { f.FillDiskAfter(5); }, DiskFull()},
      {"EIO on fsync", [](F& f) { f.Fail(F::kSync, EIO); }, IoError()},
      {"rename into place", [](F& f) { f.Fail(F::kRename, EIO, 1); }, IoError()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "in/a.bak");
    dir_.Write("in/a.txt", kContents);
    faulty_ = F();
    c.fault(faulty_);
    ClearLoggedMessages();
    Run("replacefile", 200, &body);

    EXPECT_EQ(FilesUnder(dir_.path()), (std::map<std::string, std::string>{{"in/a.bak", kContents}}));
    EXPECT_EQ(CountLogged("In s: replacefile failed - could not write to '" + dir_ / "in/a.txt" + "': " + c.error), 1);
  }
}

// What replacefile writes is recorded as the section's own before it takes a
// name. A record that cannot be written (the service's state on a full disk)
// stops the step it stands for: a file that a restart would take for new work
// would be delivered again, and the backup, the original data, rewritten.
TEST_F(ActionFaultsTest, AReplaceWhoseWritesCannotBeRecordedTakesNoStepARestartWouldUndo) {
  const GStr body("the answer of the destination");
  const struct {
    const char* name;
    int records_written;  // before the disk is full
    std::map<std::string, std::string> files;
    std::string message;
  } cases[] = {
      {"the backup's record", 0, {{"a.txt", kContents}},
       "In s: replacefile failed - file '" + dir_ / "in/a.txt" + "' left as it is: " + DiskFull()},
      {"the new contents' record", 1, {{"a.bak", kContents}},
       "In s: replacefile failed - could not write to '" + dir_ / "in/a.txt" + "': " + DiskFull()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "in");
    fs::remove_all(dir_ / "state");
    fs::create_directories(dir_ / "in");
    dir_.Write("in/a.txt", kContents);
    lstat((dir_ / "in/a.txt").c_str(), &entry_->status);
    F records_disk;
    records_disk.Fail(F::kWrite, ENOSPC, c.records_written);
    GSettledVersions settled("s", dir_ / "state/s.settled", records_disk);
    ClearLoggedMessages();
    Run("replacefile", 200, &body, &settled);

    EXPECT_EQ(FilesUnder(dir_ / "in"), c.files);
    EXPECT_EQ(CountLogged(c.message), 1) << testing::PrintToString(LoggedMessages());
    if (c.records_written > 0) {
      EXPECT_TRUE(GSettledVersions("s", dir_ / "state/s.settled").IsAsWritten("a.bak", dir_ / "in/a.bak"))
          << "after a restart";
    }
  }
}

TEST_F(ActionFaultsTest, AReplaceWithShortWritesWritesTheWholeBody) {
  const GStr body("the answer of the destination");
  faulty_.LimitWrites(4);
  Run("replacefile", 200, &body);
  EXPECT_EQ(FilesUnder(dir_.path()),
            (std::map<std::string, std::string>{{"in/a.bak", kContents}, {"in/a.txt", body.str()}}));
}

// A ".bak" file is rewritten in place: a failure leaves it as it was.
TEST_F(ActionFaultsTest, AnInPlaceReplaceOnAFullDiskKeepsTheFileWhole) {
  dir_.Write("in/old.bak", kContents);
  GFileEntry file("old.bak");
  lstat((dir_ / "in/old.bak").c_str(), &file.status);
  entry_ = &files_.Insert(std::move(file));
  fs::remove(dir_ / "in/a.txt");
  faulty_.FillDiskAfter(5);
  const GStr body("the answer of the destination");
  Run("replacefile", 200, &body);
  EXPECT_EQ(FilesUnder(dir_.path()), (std::map<std::string, std::string>{{"in/old.bak", kContents}}));
}

TEST_F(ActionFaultsTest, ADeleteThatFailsKeepsTheFileAndSaysWhy) {
  faulty_.Fail(F::kUnlink, EIO);
  Run("delete", 200);
  EXPECT_EQ(FilesUnder(dir_.path()), (std::map<std::string, std::string>{{"in/a.txt", kContents}}));
  EXPECT_EQ(CountLogged("In s: removing of file '" + dir_ / "in/a.txt" + "' failed: " + IoError()), 1);
}

// Moves remember the directories they made: the next move into one goes
// straight to its rename, and one removed meanwhile is made again.
TEST_F(ActionFaultsTest, MovesRememberTheirDirectoriesAndMakeThemAgainWhenGone) {
  GMadeDirectories made;
  const GStr section("s");
  const GStr directory((dir_ / "in").c_str());
  const GActionScope scope{section, directory, false, files_, archive_, nullptr, 0, faulty_, nullptr, &made};
  GResponseActionList actions;
  actions.Append("200", ("move " + (dir_ / "out/%Y")).c_str());
  auto move = [&](const std::string& name) {
    dir_.Write("in/" + name, kContents);
    GFileEntry file{GStr(name.c_str())};
    file.tries = 1;
    lstat((dir_ / ("in/" + name)).c_str(), &file.status);
    GFileEntry& entry = files_.Insert(std::move(file));
    RunActions(actions, scope, entry, 200, nullptr);
    return entry.removed();
  };
  ASSERT_TRUE(move("b.txt"));
  const int looks = faulty_.Calls(F::kStatus);
  ASSERT_TRUE(move("c.txt"));
  EXPECT_EQ(faulty_.Calls(F::kStatus), looks) << "the directories were not looked at again";
  fs::remove_all(dir_ / "out");
  ASSERT_TRUE(move("d.txt"));
  EXPECT_EQ(FilesUnder(dir_ / "out"), (std::map<std::string, std::string>{{"2026/d.txt", kContents}}));
  EXPECT_EQ(CountLogged("failed"), 0);
  EXPECT_EQ(CountLogged("cannot move"), 0);
}

}  // namespace
