/*
 * Runs response actions on real files in a temporary directory and checks what they leave on disk,
 * in the file's entry, in the service log and in a recording beeper. A test first fills the action
 * list with Response(), then makes a file and its entry with AddFile(), then calls Run() with the
 * status a delivery ended with. The clock stands still at kNow, so due times and dated directories
 * can be compared exactly. Entries, archive attribute and recorded writes last for the whole test,
 * so a second Run() meets what the first one left.
 */
#include "service/actions/action_runner.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "service/config/service_identity.h"
#include "service/log/service_log.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Keeps tones and pauses in two lists instead of sounding or waiting, so a test takes no real
// time. The lists are separate: they show what was asked for, not how tones and pauses alternated.
class RecordingBeeper : public platform::Beeper {
 public:
  bool Beep(int frequency, int duration_ms) override {
    tones.emplace_back(frequency, duration_ms);
    return true;
  }
  void Pause(int duration_ms) override { pauses.push_back(duration_ms); }
  std::vector<std::pair<int, int>> tones;
  std::vector<int> pauses;
};

// 2025-12-06 05:46:40 UTC, in seconds. It is days away from either end of the month, so %Y/%m
// gives 2025/12 in every time zone.
constexpr int64_t kNow = 1765000000;

// A watched directory with a section's files, its actions and a fixed clock.
class ActionRunnerTest : public ::testing::Test {
 protected:
  // The clock takes microseconds, hence the factor of 1000000. The archive data and the log lie
  // beside the watched directory, not in it, so a walk through watched() does not meet them.
  ActionRunnerTest() : clock_(kNow * 1000000), use_clock_(clock_), archive_(kArchiveAttributeName, dir_ / ".archive") {
    fs::create_directories(watched());
    TheServiceLog().SetFilePattern(GStr((dir_ / "service.log").c_str()));
    TheServiceLog().SetLevel(kLogTrace);
  }
  // This body runs before the members are destroyed, so the log lets go of its path while the
  // temporary directory still exists.
  ~ActionRunnerTest() override { TheServiceLog().SetFilePattern(GStr()); }

  // How many lines of the service log hold `text`.
  int CountLogged(const std::string& text) const {
    close_logfile();
    std::istringstream log(ReadFile(dir_ / "service.log"));
    int count = 0;
    // Adds one for each line that holds the text, even if it occurs there twice. The search stays
    // within a line, so a text with a line feed would never match. The whole log is read each
    // time, so counts add up over all runs of a test.
    for (std::string line; std::getline(log, line);) count += line.find(text) != std::string::npos;
    return count;
  }

  std::string watched() const { return dir_ / "in"; }

  // The name may contain subdirectories, which are made first. The status is read only after the
  // contents are written: the actions use it to notice a file that changed since it was sent, and
  // an earlier reading would make every file look changed. Tests keep the returned reference
  // across later calls, so inserting an entry must leave the others where they are.
  GFileEntry& AddFile(const std::string& name, const std::string& contents) {
    fs::create_directories(fs::path(watched() + "/" + name).parent_path());
    std::ofstream(watched() + "/" + name, std::ios::binary) << contents;
    GFileEntry entry{GStr(name.c_str())};
    entry.tries = 1;
    lstat((watched() + "/" + name).c_str(), &entry.status);  // as the delivery's open saw it
    return files_.Insert(std::move(entry));
  }

  void Response(const char* key, const char* text) { actions_.Append(key, text); }

  // The scope is built anew on each call, so preservedirs_ and initialdelay_ count if set at any
  // time before it. The section name appears in the log as "In sec:".
  void Run(GFileEntry& entry, int status, const GStr* body = nullptr) {
    const GStr section("sec");
    const GStr directory(watched().c_str());
    GActionScope scope{section, directory, preservedirs_, files_, archive_, &beeper_, initialdelay_,
                       platform::RealFileSystem(), &settled_};
    RunActions(actions_, scope, entry, status, body);
  }

  bool Exists(const std::string& path) const { return access(path.c_str(), F_OK) == 0; }

  // The order of these members matters: they are initialised as declared, and archive_ is built
  // from dir_ and use_clock_ from clock_. Destruction goes the other way, so the clock is
  // uninstalled before it is destroyed.
  TempDir dir_;
  FakeClock clock_;
  ScopedClock use_clock_;
  platform::ArchiveAttr archive_;
  RecordingBeeper beeper_;
  GFileList files_;
  GSettledVersions settled_;
  GResponseActionList actions_;
  bool preservedirs_ = false;
  int initialdelay_ = 0;
};

// 200 matches both keys, and the single status is narrower than 100-299, so the first file is
// deleted and not moved. 201 matches only the range. The relative "done" is taken below the
// watched directory and made when needed.
TEST_F(ActionRunnerTest, NarrowestRangeChoosesTheAction) {
  Response("200", "delete");
  Response("100-299", "move done");
  GFileEntry& a = AddFile("a.txt", "a");
  GFileEntry& b = AddFile("b.txt", "b");
  Run(a, 200);
  EXPECT_TRUE(a.removed());
  EXPECT_FALSE(Exists(watched() + "/a.txt"));
  EXPECT_FALSE(Exists(watched() + "/done/a.txt"));
  Run(b, 201);
  EXPECT_TRUE(b.removed());
  EXPECT_EQ(ReadFile(watched() + "/done/b.txt"), "b");
}

TEST_F(ActionRunnerTest, MoveIntoDatedDirectoriesNeverOverwrites) {
  Response("200", ("move " + (dir_ / "out/%Y/%m")).c_str());
  std::string dated = dir_ / "out/2025/12";  // 1765000000 is in December 2025
  fs::create_directories(dated);
  std::ofstream(dated + "/r.txt") << "older";
  std::ofstream(dated + "/r.txt.1") << "older still";
  GFileEntry& entry = AddFile("r.txt", "newest");
  Run(entry, 200);
  EXPECT_TRUE(entry.removed());
  EXPECT_EQ(ReadFile(dated + "/r.txt"), "older");
  EXPECT_EQ(ReadFile(dated + "/r.txt.1"), "older still");
  // The names r.txt and r.txt.1 are taken, so the number goes up to the first free one, 2. The log
  // gives this final name, not the one first tried.
  EXPECT_EQ(ReadFile(dated + "/r.txt.2"), "newest");
  EXPECT_EQ(CountLogged("moving file '" + watched() + "/r.txt' to '" + dated + "/r.txt.2'"), 1);
}

TEST_F(ActionRunnerTest, DatePatternsAreExpandedInTheDirectoryOnly) {
  Response("200", "move out/%Y");
  // Expanding the whole path would also replace the %d in the name, giving 10006.txt on day 06.
  GFileEntry& entry = AddFile("100%d.txt", "x");
  Run(entry, 200);
  EXPECT_EQ(ReadFile(watched() + "/out/2025/100%d.txt"), "x");
}

// A name is bytes from the file system: a "\", "%", a line feed or a byte that
// is no UTF-8 is neither a separator nor a pattern, with or without its
// subdirectories.
TEST_F(ActionRunnerTest, MovedNamesKeepEveryByte) {
  Response("200", "move out/%Y");
  const std::string names[] = {"a\\b.txt", "50%m\\%d.csv", "line\nfeed.txt", "caf\xe9.txt"};
  for (bool preserve : {false, true}) {
    preservedirs_ = preserve;
    for (const std::string& base : names) {
      // With the prefix, "/" is the only separator: the directory's own name holds a backslash and
      // a %b. Each file contains its own name, so one that landed under another's name would show.
      const std::string name = preserve ? "s\\u%b/" + base : base;
      GFileEntry& entry = AddFile(name, name);
      Run(entry, 200);
      EXPECT_TRUE(entry.removed()) << name;
      EXPECT_EQ(ReadFile(watched() + "/out/2025/" + name), name);
    }
  }
}

TEST_F(ActionRunnerTest, PreserveDirsKeepsTheSubdirectory) {
  preservedirs_ = true;
  Response("200", "move out");
  GFileEntry& entry = AddFile("sub/deep/f.dat", "f");
  Run(entry, 200);
  EXPECT_EQ(ReadFile(watched() + "/out/sub/deep/f.dat"), "f");
}

TEST_F(ActionRunnerTest, MoveThatCannotCreateItsDirectoryRetriesIn300Seconds) {
  // Making a directory below a plain file fails even for root, whom missing permissions would not
  // stop.
  std::ofstream(dir_ / "blocker") << "a plain file where a directory should be";
  Response("200", ("move " + (dir_ / "blocker/%Y/%m")).c_str());
  Response("200", "beep 880 100");
  GFileEntry& entry = AddFile("keep.txt", "precious");
  Run(entry, 200);
  EXPECT_TRUE(entry.active());
  EXPECT_FALSE(entry.removed());
  EXPECT_EQ(entry.next_try(), kNow + 300);
  EXPECT_EQ(ReadFile(watched() + "/keep.txt"), "precious");
  EXPECT_TRUE(beeper_.tones.empty());  // the chain ended at the failed move
  // The line names the dated directory, not its pattern.
  EXPECT_EQ(CountLogged("cannot move file '" + watched() + "/keep.txt' to '" + dir_ / "blocker/2025/12/keep.txt" +
                        "' (retrying in 300 seconds)"),
            1);
}

TEST_F(ActionRunnerTest, MoveToAnUnmappedDriveRetriesAndKeepsTheFile) {
  Response("200", "move Q:\\nowhere");
  GFileEntry& entry = AddFile("k.txt", "k");
  Run(entry, 200);
  EXPECT_EQ(entry.next_try(), kNow + 300);
  EXPECT_TRUE(Exists(watched() + "/k.txt"));
  // The target is logged as configured, without the file's name added, unlike the failed move
  // above.
  EXPECT_EQ(CountLogged("cannot move file '" + watched() + "/k.txt' to 'Q:\\nowhere' (retrying in 300 seconds)"), 1);
}

TEST_F(ActionRunnerTest, MoveAcrossFileSystems) {
  // Where /dev/shm is a file system of its own, as is usual on Linux, rename() fails with EXDEV
  // and the file has to be copied. If both directories share one, the test still passes by way of
  // a plain rename.
  TempDir shm("/dev/shm");
  Response("200", ("move " + shm.path()).c_str());
  GFileEntry& entry = AddFile("x.bin", std::string(5000, 'x'));
  Run(entry, 200);
  EXPECT_TRUE(entry.removed());
  EXPECT_EQ(ReadFile(shm / "x.bin"), std::string(5000, 'x'));
  EXPECT_FALSE(Exists(watched() + "/x.bin"));
}

// A file system of 64 KB, mounted for one test (needs root; skipped otherwise).
class TinyFileSystem {
 public:
  TinyFileSystem() {
    if (geteuid() != 0) return;
    // Being root may not be enough: a container can refuse the mount. mounted_ then stays false
    // and the test is skipped too.
    mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  // Unmounts before dir_ is destroyed, since a directory cannot be removed while something is
  // mounted on it.
  ~TinyFileSystem() {
    if (mounted_) umount(dir_.path().c_str());
  }
  bool mounted() const { return mounted_; }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

TEST_F(ActionRunnerTest, MoveOntoAFullDiskKeepsTheFileAndRetries) {
  TinyFileSystem full;
  if (!full.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  Response("200", ("move " + full.path()).c_str());
  // 200000 bytes against the 65536 of the file system: the copy must fail part of the way through.
  const std::string contents(200000, 'b');
  GFileEntry& entry = AddFile("big.bin", contents);
  Run(entry, 200);
  EXPECT_EQ(ReadFile(watched() + "/big.bin"), contents);
  EXPECT_TRUE(entry.active());
  EXPECT_EQ(entry.next_try(), kNow + 300);
  EXPECT_TRUE(fs::is_empty(full.path()));  // no partial copy left behind
  EXPECT_EQ(CountLogged("failed:"), 1);
}

TEST_F(ActionRunnerTest, ReplaceFileOnAFullDiskKeepsTheOldContents) {
  TinyFileSystem full;
  if (!full.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  const GStr body(std::string(200000, 'n'));
  Response("200", "replacefile");
  const GStr section("sec");
  const GStr directory(full.path().c_str());
  std::ofstream(full.path() + "/data.txt") << "old contents";
  GFileEntry entry{GStr("data.txt")};
  // Built by hand because the directory is the small mount and not watched(), which Run() would
  // use.
  GActionScope scope{section, directory, false, files_, archive_, &beeper_};
  RunActions(actions_, scope, entry, 200, &body);
  EXPECT_EQ(ReadFile(full.path() + "/data.bak"), "old contents");
  EXPECT_FALSE(fs::exists(full.path() + "/.data.txt.kestro-replace"));
  EXPECT_EQ(CountLogged("replacefile failed - could not write"), 1);
}

// The number of tries picks the step in the chain. With "retry 60 2", tries 1 and 2 each make the
// file due 60 seconds on; at 3 the retries are used up and the beep runs. Run() is handed the
// count, so the test sets it itself.
TEST_F(ActionRunnerTest, StagedRetriesThenBeepLeavesTheFileInactive) {
  Response("500", "retry 60 2, beep 880 100");
  GFileEntry& entry = AddFile("s.txt", "s");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    entry.tries = attempt;
    Run(entry, 500);
    EXPECT_TRUE(entry.active()) << attempt;
    EXPECT_EQ(entry.next_try(), kNow + 60) << attempt;
  }
  EXPECT_TRUE(beeper_.tones.empty());
  entry.tries = 3;
  Run(entry, 500);
  EXPECT_FALSE(entry.active());
  EXPECT_EQ(entry.next_try(), 0);
  EXPECT_EQ(beeper_.tones, (std::vector<std::pair<int, int>>{{880, 100}}));
  EXPECT_EQ(beeper_.pauses, std::vector<int>{100});
}

// 503 matches both keys. The closed range is the narrower and comes first, but at try 3 its two
// retries are spent, so the chain goes on to the move under the open range.
TEST_F(ActionRunnerTest, RetriesThenAWiderMove) {
  Response("500-599", "retry 60 2");
  Response("500-", "move failed");
  GFileEntry& entry = AddFile("m.txt", "m");
  entry.tries = 3;
  Run(entry, 503);
  EXPECT_TRUE(entry.removed());
  EXPECT_EQ(ReadFile(watched() + "/failed/m.txt"), "m");
}

TEST_F(ActionRunnerTest, NoMatchingStatusLeavesTheFileInactive) {
  Response("200", "delete");
  GFileEntry& entry = AddFile("n.txt", "n");
  // Given a due time first, so that the 0 checked below must come from the run.
  entry.SetNextTry(kNow);
  Run(entry, 404);
  EXPECT_FALSE(entry.active());
  EXPECT_FALSE(entry.removed());
  EXPECT_EQ(entry.next_try(), 0);
  EXPECT_TRUE(Exists(watched() + "/n.txt"));
  EXPECT_EQ(CountLogged("no action for status 404"), 1);
}

TEST_F(ActionRunnerTest, FlushMakesEveryFileDueNow) {
  Response("200", "flush");
  GFileEntry& a = AddFile("a", "a");
  GFileEntry& b = AddFile("b", "b");
  // Made inactive first, so that only the flush in the other file's run can make it active again.
  b.SetActive(false);
  Run(a, 200);
  EXPECT_TRUE(b.active());
  EXPECT_EQ(b.next_try(), kNow);
  EXPECT_FALSE(a.active());  // the delivered file itself is settled
}

TEST_F(ActionRunnerTest, ResetArchiveStopsRedeliveryUntilTheFileChanges) {
  Response("200", "resetarchive");
  GFileEntry& entry = AddFile("r.dat", "r");
  bool set = false;
  // Nothing has marked the file, yet the attribute reads as set: a new file counts as still to be
  // delivered.
  ASSERT_TRUE(archive_.IsSet(watched() + "/r.dat", set));
  EXPECT_TRUE(set);
  Run(entry, 200);
  EXPECT_TRUE(entry.removed());
  ASSERT_TRUE(archive_.IsSet(watched() + "/r.dat", set));
  EXPECT_FALSE(set);
}

// A writer that waited for the delivery's open to end, or a new file renamed
// onto the name, leaves contents the destination never got: the actions that
// take the file away (or mark it archived) leave it due again instead.
TEST_F(ActionRunnerTest, AFileChangedAfterItWasSentIsKeptAndDueAgain) {
  initialdelay_ = 5;  // a writer may still be at work
  const char* actions[] = {"delete", "move done", "resetarchive"};
  for (const char* action : actions) {
    for (bool replaced : {false, true}) {
      GResponseActionList list;
      list.Append("200", action);
      // Swapping in a fresh list leaves one action for each round. Appending to the old list would
      // chain all three under status 200.
      std::swap(actions_, list);
      GFileEntry& entry = AddFile(std::string(action) + (replaced ? ".new" : ".grown"), "sent");
      const std::string path = watched() + "/" + entry.name.str();
      // The two ways a name can come to hold other contents: a rename puts a different file there,
      // an append grows the same one. Both also change the size, from 4 bytes to 6 or to 15, so
      // noticing them does not hang on the resolution of time stamps.
      if (replaced) {
        std::ofstream(path + ".tmp") << "unsent";
        ASSERT_EQ(rename((path + ".tmp").c_str(), path.c_str()), 0);
      } else {
        std::ofstream(path, std::ios::app) << " and unsent";
      }
      Run(entry, 200);
      EXPECT_TRUE(entry.active()) << action << " " << entry.name;
      EXPECT_FALSE(entry.removed()) << action;
      // Due after initialdelay_, 5 seconds, and not after the 300 of a failed move.
      EXPECT_EQ(entry.next_try(), kNow + 5) << action;
      EXPECT_NE(ReadFile(path).find("unsent"), std::string::npos) << action;
      bool archive_set = false;
      EXPECT_TRUE(archive_.IsSet(path, archive_set) && archive_set) << action;
    }
  }
  // The change is noticed before the move makes its directory.
  EXPECT_FALSE(Exists(watched() + "/done"));
  // Three actions, each with a file replaced and a file grown, log one line apiece.
  EXPECT_EQ(CountLogged("changed after it was sent"), 6);
}

TEST_F(ActionRunnerTest, DeleteThatFailsStillDropsTheEntry) {
  Response("200", "delete");
  // No such file exists, so the removal fails. removed() speaks of the entry, not of the disk: a
  // failed delete drops the entry, while a failed move keeps it and sets a new due time.
  GFileEntry entry{GStr("gone.txt")};
  Run(entry, 200);
  EXPECT_TRUE(entry.removed());
  EXPECT_EQ(CountLogged("removing of file"), 1);
}

struct ReplaceCase {
  const char* name;
  const char* backup;  // null: rewritten in place
};

TEST_F(ActionRunnerTest, ReplaceFileKeepsABackup) {
  Response("200", "replacefile");
  // Only the last extension gives way to .bak, so v.1.csv becomes v.1.bak, and a name without one
  // gets it added. A .bak file would be its own backup, so it is rewritten in place.
  const ReplaceCase cases[] = {{"data.txt", "data.bak"}, {"noext", "noext.bak"}, {"sub/v.1.csv", "sub/v.1.bak"},
                               {"old.bak", nullptr}};
  // The length is given because the text holds a NUL: 12 bytes, the NUL and 10 more make 23. Taken
  // as a plain C string it would end after 12.
  const GStr body("new contents\0with a NUL", 23);
  for (const ReplaceCase& c : cases) {
    GFileEntry& entry = AddFile(c.name, "old contents");
    // This old backup has no entry in files_, so replacefile may overwrite it.
    if (c.backup) std::ofstream(watched() + "/" + c.backup) << "stale backup";
    Run(entry, 200, &body);
    EXPECT_EQ(ReadFile(watched() + "/" + c.name), std::string(body.c_str(), body.GetLength())) << c.name;
    if (c.backup) {
      EXPECT_EQ(ReadFile(watched() + "/" + c.backup), "old contents") << c.name;
    }
    EXPECT_FALSE(entry.active());
    // Both are recorded as the section's own writes, so neither is taken for new work.
    for (const char* written : {c.name, c.backup}) {
      if (written == nullptr) continue;
      EXPECT_TRUE(settled_.IsAsWritten(written, watched() + "/" + written)) << written;
    }
  }
  // No temporary file is left behind.
  for (const auto& item : fs::recursive_directory_iterator(watched())) {
    EXPECT_EQ(item.path().filename().string().find("kestro-replace"), std::string::npos) << item.path();
  }
}

// The old backup that replacefile deletes may be a file of its own that the
// section has not delivered yet: that one is kept, and the file not replaced.
TEST_F(ActionRunnerTest, ReplaceFileNeverDeletesAFileWaitingForDelivery) {
  Response("200", "replacefile");
  // log.bak is the backup name for log.csv, but here it has an active entry of its own, which is
  // what protects it.
  GFileEntry& waiting = AddFile("log.bak", "not yet delivered");
  GFileEntry& entry = AddFile("log.csv", "sent");
  const GStr body("answer");
  Run(entry, 200, &body);
  EXPECT_EQ(ReadFile(watched() + "/log.bak"), "not yet delivered");
  EXPECT_EQ(ReadFile(watched() + "/log.csv"), "sent");
  EXPECT_FALSE(entry.active());
  EXPECT_TRUE(waiting.active());
  EXPECT_EQ(CountLogged("replacefile failed - could not rename"), 1);
  // Once delivered, it is an old backup like any other.
  waiting.SetActive(false);
  // The first run left the entry inactive, so it is made active again to stand for a new delivery.
  entry.SetActive(true);
  Run(entry, 200, &body);
  EXPECT_EQ(ReadFile(watched() + "/log.bak"), "sent");
  EXPECT_EQ(ReadFile(watched() + "/log.csv"), "answer");
}

// A destination that sends no body ("null", FTP, UDP) has nothing to replace
// the file with: it stays as it is, and no backup is made. An empty body is
// a body: the file is emptied.
TEST_F(ActionRunnerTest, ReplaceFileWithoutBodyLeavesTheFile) {
  Response("200", "replacefile");
  GFileEntry& entry = AddFile("e.txt", "old");
  Run(entry, 200);
  EXPECT_EQ(ReadFile(watched() + "/e.txt"), "old");
  EXPECT_FALSE(Exists(watched() + "/e.bak"));
  EXPECT_FALSE(entry.active());
  EXPECT_EQ(CountLogged("In sec: replacefile: no response body to write - file '" + watched() +
                        "/e.txt' left as it is"),
            1);

  entry.SetActive(true);
  const GStr empty;
  // The pointer tells whether there is a body: here it is not null, though the text has length 0,
  // so the backup is made and the file emptied.
  Run(entry, 200, &empty);
  EXPECT_EQ(ReadFile(watched() + "/e.txt"), "");
  EXPECT_EQ(ReadFile(watched() + "/e.bak"), "old");
}

}  // namespace
