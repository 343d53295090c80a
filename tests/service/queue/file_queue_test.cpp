#include "service/queue/file_queue.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/config/service_identity.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/temp_dir.h"

namespace {

class FileQueueTest : public ::testing::Test {
 protected:
  FileQueueTest() {
    settings.name = "S";
    settings.directory = GStr(dir.path());
  }

  // Writes a file whose modification time lies `age` seconds before the clock.
  void WriteAged(const std::string& name, int age) {
    std::string path = dir.Write(name, "data");
    timespec times[2] = {{Now() - age, 0}, {Now() - age, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  time_t Now() const { return static_cast<time_t>(clock.NowSeconds()); }
  // Runs passes until one delivers nothing, after the initial delay.
  void DeliverAllDue() {
    clock.AdvanceMs(settings.initialdelay * 1000);
    while (queue.ProcessFiles()) {
    }
  }

  TempDir dir;
  FakeClock clock{2026, 12, 12, 10, 0, 0};
  ScopedClock use_clock{clock};
  GSourceSettings settings;
  platform::ArchiveAttr archive{kArchiveAttributeName, ""};
  std::vector<GStr> delivered;
  std::vector<GStr> content_types;
  // Stands in for a "null" delivery without response actions: the file is
  // settled and stays known.
  GFileQueue queue{settings, archive, [this](GFileEntry& entry, platform::ExclusiveFile file) {
                     EXPECT_TRUE(file.IsOpen());
                     delivered.push_back(entry.name);
                     content_types.push_back(entry.content_type);
                     entry.tries++;
                     entry.SetActive(false);
                     entry.SetNextTry(0);
                   }};
};

TEST_F(FileQueueTest, DeliversOldestFirstAndEqualTimesInTheOrderSeen) {
  WriteAged("new.txt", 10);
  WriteAged("old.txt", 300);
  WriteAged("same1.txt", 100);
  WriteAged("same2.txt", 100);
  for (const char* name : {"new.txt", "same1.txt", "old.txt", "same2.txt"}) queue.FileSeen(name, false);
  DeliverAllDue();
  EXPECT_EQ(delivered, (std::vector<GStr>{"old.txt", "same1.txt", "same2.txt", "new.txt"}));
}

TEST_F(FileQueueTest, AFileIsDueOnlyAfterTheInitialDelay) {
  settings.initialdelay = 5;
  WriteAged("a.txt", 60);
  queue.FileSeen("a.txt", false);
  EXPECT_EQ(queue.next_due(), Now() + 5);
  clock.AdvanceMs(4000);
  EXPECT_FALSE(queue.ProcessFiles());
  EXPECT_EQ(queue.next_due(), Now() + 1);
  clock.AdvanceMs(1000);
  EXPECT_TRUE(queue.ProcessFiles());
  EXPECT_EQ(delivered, std::vector<GStr>{"a.txt"});
  EXPECT_EQ(queue.next_due(), 0);
}

TEST_F(FileQueueTest, OnePassDeliversOneFile) {
  WriteAged("a.txt", 20);
  WriteAged("b.txt", 10);
  queue.FileSeen("a.txt", false);
  queue.FileSeen("b.txt", false);
  clock.AdvanceMs(2000);
  EXPECT_TRUE(queue.ProcessFiles());
  EXPECT_EQ(delivered.size(), 1u);
  EXPECT_EQ(queue.next_due(), Now());  // b is overdue
}

TEST_F(FileQueueTest, AFileStillOpenElsewhereIsBusyUntilClosed) {
  WriteAged("busy.txt", 60);
  int writer = open((dir / "busy.txt").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  queue.FileSeen("busy.txt", false);
  ClearLoggedMessages();
  for (int attempt = 0; attempt < 3; ++attempt) {
    clock.AdvanceMs(2000);
    EXPECT_TRUE(queue.ProcessFiles()) << "a busy file counts as handled";
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(queue.files().begin()->next_try(), Now() + 2);
    EXPECT_EQ(queue.files().begin()->tries, 0) << "busy is not a try";
  }
  ASSERT_TRUE(LogCaptured());
  EXPECT_EQ(CountLogged("In S: file 'busy.txt' is busy. Retrying in a while.."), 3);

  close(writer);
  DeliverAllDue();
  EXPECT_EQ(delivered, std::vector<GStr>{"busy.txt"});
}

// With "archiveattr" the archive state is read through an open of the file,
// which another program's lease refuses: that file is busy, not settled.
TEST_F(FileQueueTest, WithArchiveAttrALeasedFileIsBusyUntilReleased) {
  settings.archiveattr = true;
  signal(SIGIO, SIG_IGN);  // the lease break is sent to this process
  WriteAged("leased.txt", 60);
  int holder = open((dir / "leased.txt").c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  if (fcntl(holder, F_SETLEASE, F_WRLCK) != 0) {
    close(holder);
    GTEST_SKIP() << "no leases on this file system";
  }
  queue.FileSeen("leased.txt", false);
  ClearLoggedMessages();
  clock.AdvanceMs(2000);
  EXPECT_TRUE(queue.ProcessFiles());
  const GFileEntry& entry = *queue.files().begin();
  EXPECT_TRUE(entry.active());
  EXPECT_EQ(entry.next_try(), Now() + 2);
  ASSERT_TRUE(LogCaptured());
  EXPECT_EQ(CountLogged("In S: file 'leased.txt' is busy. Retrying in a while.."), 1);

  fcntl(holder, F_SETLEASE, F_UNLCK);
  close(holder);
  DeliverAllDue();
  EXPECT_EQ(delivered, std::vector<GStr>{"leased.txt"});
}

TEST_F(FileQueueTest, HiddenSystemAndVanishedEntriesAreDroppedWithoutDelivery) {
  dir.Write(".hidden", "x");
  mkfifo((dir / "fifo").c_str(), 0644);  // opening it would block
  dir.Write("target.txt", "x");
  symlink((dir / "target.txt").c_str(), (dir / "link").c_str());
  std::filesystem::create_directory(dir / "sub");
  for (const char* name : {".hidden", "fifo", "link", "sub", "vanished.txt"}) queue.FileSeen(name, false);
  EXPECT_EQ(queue.files().size(), 5u);
  clock.AdvanceMs(2000);
  EXPECT_FALSE(queue.ProcessFiles());
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(queue.files().size(), 0u);
}

TEST_F(FileQueueTest, ASkippedEntryDoesNotHoldUpTheNextDueFile) {
  WriteAged(".hidden", 100);
  WriteAged("ok.txt", 50);
  queue.FileSeen(".hidden", false);
  queue.FileSeen("ok.txt", false);
  DeliverAllDue();
  EXPECT_EQ(delivered, std::vector<GStr>{"ok.txt"});
}

TEST_F(FileQueueTest, ANotificationReactivatesADeliveredFileAndAScanDoesNot) {
  WriteAged("a.txt", 60);
  queue.FileSeen("a.txt", false);
  DeliverAllDue();
  ASSERT_EQ(delivered.size(), 1u);
  queue.FileSeen("a.txt", false);  // a later scan
  DeliverAllDue();
  EXPECT_EQ(delivered.size(), 1u);
  WriteAged("a.txt", 30);  // another program writes it
  queue.FileSeen("a.txt", true);
  const GFileEntry& entry = *queue.files().begin();
  EXPECT_TRUE(entry.active());
  EXPECT_EQ(entry.next_try(), Now() + 2);
  EXPECT_EQ(entry.tries, 1) << "the try count stays";
  DeliverAllDue();
  EXPECT_EQ(delivered.size(), 2u);
}

// A notification is a reason to look, not a change: a settled file is due
// again only when it is no longer what was settled. The event of the file's
// own arrival, still waiting when a scan found it and a pass settled it, or a
// writer that opened and closed it without writing, bring nothing.
TEST_F(FileQueueTest, ANotificationMakesASettledFileDueOnlyWhenTheFileChanged) {
  const struct {
    const char* change;
    std::function<void(const std::string& path)> make;
    bool due;
  } cases[] = {
      {"none", [](const std::string&) {}, false},
      {"opened for writing and closed unchanged",
       [](const std::string& path) { close(open(path.c_str(), O_WRONLY)); }, false},
      {"read", [](const std::string& path) { ReadFile(path); }, false},
      {"rewritten with as many bytes", [this](const std::string&) { WriteAged("a.txt", 30); }, true},
      {"touched", [](const std::string& path) {
         const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }, true},
      {"replaced by another file of the same size and time",
       [this](const std::string& path) {
         struct stat before;
         ASSERT_EQ(stat(path.c_str(), &before), 0);
         const std::string other = dir.Write("other", "data");
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
         ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
       }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    delivered.clear();
    WriteAged("a.txt", 60);
    queue.FileSeen("a.txt", false);
    DeliverAllDue();
    ASSERT_EQ(delivered.size(), 1u);
    c.make(dir / "a.txt");
    queue.FileSeen("a.txt", true);
    EXPECT_EQ(queue.files().Find("a.txt")->active(), c.due);
    DeliverAllDue();
    EXPECT_EQ(delivered.size(), c.due ? 2u : 1u);
    queue.FileRemoved("a.txt");
    DeliverAllDue();
  }
}

// The event of a file's arrival may come after a scan found it, a pass
// delivered it and its response action moved it away: nothing is detected.
TEST_F(FileQueueTest, ANotificationForAFileGoneMeanwhileDetectsNothing) {
  ClearLoggedMessages();
  queue.FileSeen("moved.txt", true);
  EXPECT_EQ(queue.files().size(), 0u);
  ASSERT_TRUE(LogCaptured());
  EXPECT_EQ(CountLogged("detected new file"), 0);
  EXPECT_EQ(CountLogged("In S: file 'moved.txt' is gone already"), 1);
  queue.FileSeen("vanished.txt", false);  // a scan's own listing still counts it
  EXPECT_EQ(CountLogged("detected new file 'vanished.txt'"), 1);
}

TEST_F(FileQueueTest, ARemovedFileIsDroppedAtTheNextPass) {
  WriteAged("a.txt", 60);
  queue.FileSeen("a.txt", false);
  queue.FileRemoved("a.txt");
  queue.FileRemoved("unknown.txt");
  clock.AdvanceMs(2000);
  EXPECT_FALSE(queue.ProcessFiles());
  EXPECT_EQ(queue.files().size(), 0u);
}

// A file reported removed, whose name a scan finds before the pass dropped
// its entry, is back (its directory was made anew): it waits again.
TEST_F(FileQueueTest, ARemovedFileThatAScanFindsAgainIsDue) {
  WriteAged("a.txt", 60);
  queue.FileSeen("a.txt", false);
  DeliverAllDue();
  queue.FileRemoved("a.txt");
  queue.FileSeen("a.txt", false);
  DeliverAllDue();
  EXPECT_EQ(delivered, (std::vector<GStr>{"a.txt", "a.txt"}));
}

TEST_F(FileQueueTest, NamesDifferingOnlyInCaseAreTwoFiles) {
  WriteAged("a.txt", 20);
  WriteAged("A.txt", 10);
  queue.FileSeen("a.txt", false);
  queue.FileSeen("A.txt", false);
  DeliverAllDue();
  EXPECT_EQ(delivered, (std::vector<GStr>{"a.txt", "A.txt"}));
}

TEST_F(FileQueueTest, FilteredNamesAreNotQueued) {
  settings.filters = GFileFilters("tmp", "bak", "");
  for (const char* name : {"tmp1.csv", "a.bak", "a.csv"}) {
    dir.Write(name, "x");
    queue.FileSeen(name, false);
  }
  EXPECT_EQ(queue.files().size(), 1u);
}

// The content type is the business of senders that send one
// (content_type.h): the pass looks nothing up for the others.
TEST_F(FileQueueTest, ThePassSettlesNoContentType) {
  WriteAged("a.txt", 20);
  queue.FileSeen("a.txt", false);
  DeliverAllDue();
  EXPECT_EQ(content_types, std::vector<GStr>{""});
}

TEST_F(FileQueueTest, WithArchiveAttrAFileWithoutTheBitIsKeptButNotSent) {
  settings.archiveattr = true;
  WriteAged("done.txt", 20);
  WriteAged("fresh.txt", 10);
  ASSERT_TRUE(archive.Reset((dir / "done.txt")));
  queue.FileSeen("done.txt", false);
  queue.FileSeen("fresh.txt", false);
  DeliverAllDue();
  EXPECT_EQ(delivered, std::vector<GStr>{"fresh.txt"});
  EXPECT_EQ(queue.files().size(), 2u) << "kept, so scans do not take it again";
}

// With "archiveattr" a directory of files already delivered costs a look at
// each when a scan lists it: what a pass would skip is settled at once and
// never waits. A change notification makes such a file due again.
TEST_F(FileQueueTest, WithArchiveAttrAScanSettlesWhatAPassWouldSkip) {
  settings.archiveattr = true;
  WriteAged("done.txt", 20);
  WriteAged(".hidden", 20);
  WriteAged("fresh.txt", 10);
  ASSERT_TRUE(archive.Reset((dir / "done.txt")));
  for (const char* name : {"done.txt", ".hidden", "fresh.txt"}) queue.FileSeen(name, false);
  EXPECT_FALSE(queue.files().Find("done.txt")->active());
  EXPECT_FALSE(queue.files().Find(".hidden")->active());
  EXPECT_EQ(queue.files().CountActive(), 1);

  WriteAged("done.txt", 5);  // written again: its archive bit is set
  queue.FileSeen("done.txt", true);
  DeliverAllDue();
  EXPECT_EQ(delivered, (std::vector<GStr>{"done.txt", "fresh.txt"}));
  EXPECT_EQ(queue.files().size(), 3u);
}

// However large a listing, its files are queued alike: each in the list at
// its time's place with its own status, those a pass would skip (archived,
// hidden) settled at once and the rest waiting, with one line each in the
// listing's order. A large listing has its new files looked at ahead, on
// several threads, a slice at a time. Here a first listing finds every other
// file, and a second one all of them.
TEST_F(FileQueueTest, AListingIsQueuedAlikeSmallOrLarge) {
  settings.archiveattr = true;
  // The large one's second listing spans two slices.
  for (const size_t count : {size_t{10}, GFileQueue::kLookAheadSlice + GFileQueue::kLookAheadFrom + 37}) {
    const std::string in = dir / ("in" + std::to_string(count));
    std::filesystem::create_directory(in);
    settings.directory = GStr(in.c_str());
    std::vector<GStr> first_leaves;
    std::vector<GStr> leaves;
    std::vector<std::string> first_lines;
    std::vector<std::string> lines;
    std::map<time_t, std::string> by_time;
    std::set<std::string> settled;
    for (size_t i = 0; i < count; ++i) {
      const std::string name = std::string(i % 7 == 3 ? "." : "") + "f" + std::to_string(i);
      const time_t modified = Now() - 100 - static_cast<time_t>((i * 7919) % count);  // one time each, scrambled
      const std::string path = dir.Write("in" + std::to_string(count) + "/" + name, "data");
      const timespec times[2] = {{modified, 0}, {modified, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      if (i % 3 == 0) {
        ASSERT_TRUE(archive.Reset(path));
      }
      if (i % 3 == 0 || name[0] == '.') settled.insert(name);
      const std::string detected = "In S: detected new file '" + name + "'";
      if (i % 2 == 0) {
        first_leaves.emplace_back(name.c_str());
        first_lines.push_back(detected);
      }
      leaves.emplace_back(name.c_str());
      lines.push_back(i % 2 == 0 ? "In S: file '" + name + "' already known" : detected);
      by_time[modified] = name;
    }
    GFileQueue fresh{settings, archive, [](GFileEntry&, platform::ExclusiveFile) {}};
    const int listed = open(in.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(listed, 0);
    ClearLoggedMessages();
    fresh.FilesListed(listed, GStr(), first_leaves);
    EXPECT_EQ(LoggedMessages(), first_lines) << count;
    ClearLoggedMessages();
    fresh.FilesListed(listed, GStr(), leaves);
    EXPECT_EQ(LoggedMessages(), lines) << count;
    close(listed);

    std::vector<std::string> order;
    for (GFileEntry& entry : fresh.files()) {
      const std::string name = entry.name.str();
      order.push_back(name);
      struct stat now;
      ASSERT_EQ(lstat((in + "/" + name).c_str(), &now), 0);
      EXPECT_EQ(entry.status.st_ino, now.st_ino) << name;
      EXPECT_EQ(entry.status.st_mtim.tv_sec, now.st_mtim.tv_sec) << name;
      EXPECT_EQ(entry.active(), settled.count(name) == 0) << name;
    }
    std::vector<std::string> oldest_first;
    for (const auto& [modified, name] : by_time) oldest_first.push_back(name);
    EXPECT_EQ(order, oldest_first) << count;
    EXPECT_EQ(fresh.files().CountActive(), static_cast<int>(count - settled.size())) << count;
  }
}

// The files a listing found are looked at in the directory listed. Should
// its path name another directory by then, the archive check cannot settle
// a file by what it reads there: the pass looks again and takes the file.
TEST_F(FileQueueTest, AListingReplacedMeanwhileSettlesNoFileByMistake) {
  settings.archiveattr = true;
  settings.directory = GStr(dir / "in");
  for (bool new_one_archived : {false, true}) {
    std::filesystem::remove_all(dir / "in");
    std::filesystem::remove_all(dir / "old");
    std::filesystem::create_directory(dir / "in");
    WriteAged("in/a.txt", 30);
    ASSERT_TRUE(archive.Reset(dir / "in/a.txt"));
    const int listed = open((dir / "in").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(listed, 0);
    std::filesystem::rename(dir / "in", dir / "old");
    std::filesystem::create_directory(dir / "in");
    WriteAged("in/a.txt", 20);
    if (new_one_archived) {
      ASSERT_TRUE(archive.Reset(dir / "in/a.txt"));
    }
    delivered.clear();
    GFileQueue fresh{settings, archive, [this](GFileEntry& entry, platform::ExclusiveFile) {
                       delivered.push_back(entry.name);
                       entry.SetActive(false);
                     }};
    fresh.FilesListed(listed, GStr(), {GStr("a.txt")});
    close(listed);
    EXPECT_TRUE(fresh.files().Find("a.txt")->active()) << new_one_archived;
    clock.AdvanceMs(settings.initialdelay * 1000);
    while (fresh.ProcessFiles()) {
    }
    EXPECT_EQ(delivered, new_one_archived ? std::vector<GStr>{} : std::vector<GStr>{"a.txt"});
  }
}

}  // namespace

namespace {

class RecordingBeeper : public platform::Beeper {
 public:
  bool Beep(int frequency, int duration_ms) override {
    notes.emplace_back(frequency, duration_ms);
    return true;
  }
  std::vector<std::pair<int, int>> notes;
};

TEST_F(FileQueueTest, SettlingTheLastWaitingFileEjectsAndPlaysTheTune) {
  RecordingBeeper beeper;
  std::vector<std::string> events;
  queue.SetCompletionSignal(&beeper, [&] { events.push_back("eject at note " + std::to_string(beeper.notes.size())); });
  settings.completionbeeps = 2;
  settings.completioneject = true;
  WriteAged("a.txt", 20);
  WriteAged("b.txt", 10);
  queue.FileSeen("a.txt", false);
  queue.FileSeen("b.txt", false);
  clock.AdvanceMs(2000);
  EXPECT_TRUE(queue.ProcessFiles());
  EXPECT_TRUE(beeper.notes.empty()) << "b.txt still waits";
  EXPECT_TRUE(queue.ProcessFiles());
  EXPECT_EQ(events, std::vector<std::string>{"eject at note 0"});
  EXPECT_EQ(beeper.notes, (std::vector<std::pair<int, int>>{{880, 50}, {880, 100}, {1760, 400}}));
  EXPECT_FALSE(queue.ProcessFiles());
  EXPECT_EQ(beeper.notes.size(), 3u) << "nothing settled, no second tune";
}

TEST_F(FileQueueTest, WithoutCompletionBeepsNothingSoundsAndNothingIsEjected) {
  RecordingBeeper beeper;
  bool ejected = false;
  queue.SetCompletionSignal(&beeper, [&] { ejected = true; });
  settings.completioneject = true;
  WriteAged("a.txt", 20);
  queue.FileSeen("a.txt", false);
  DeliverAllDue();
  EXPECT_TRUE(beeper.notes.empty());
  EXPECT_FALSE(ejected);
}

TEST_F(FileQueueTest, FiveAndMoreBeepsPlayTheLongestTune) {
  RecordingBeeper beeper;
  queue.SetCompletionSignal(&beeper, nullptr);
  settings.completionbeeps = 9;
  WriteAged("a.txt", 20);
  queue.FileSeen("a.txt", false);
  DeliverAllDue();
  EXPECT_EQ(beeper.notes.size(), 9u);  // the 880 Hz prefix and eight notes
}

}  // namespace

namespace {

TEST_F(FileQueueTest, AnOpenFailureOtherThanBusyGivesTheFileUpUntilItChanges) {
  settings.content_type = "text/plain";  // no registry look-up while descriptors run out
  WriteAged("a.txt", 60);
  queue.FileSeen("a.txt", false);
  clock.AdvanceMs(2000);
  // No descriptor left: the open fails with "too many open files".
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  bool handled = queue.ProcessFiles();
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(handled);
  const GFileEntry& entry = *queue.files().begin();
  EXPECT_FALSE(entry.active());
  EXPECT_EQ(entry.next_try(), 0);
  EXPECT_TRUE(delivered.empty());
  DeliverAllDue();
  EXPECT_TRUE(delivered.empty()) << "given up until a notification";
  WriteAged("a.txt", 30);  // the file changed
  queue.FileSeen("a.txt", true);
  DeliverAllDue();
  EXPECT_EQ(delivered, std::vector<GStr>{"a.txt"});
}

}  // namespace
