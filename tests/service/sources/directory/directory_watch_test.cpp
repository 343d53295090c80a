/*
 * Runs a directory watch together with its file queue on a real temporary directory and checks
 * which names the queue ends up holding. A test changes the disk, then either calls Scan() to read
 * the directory or Settle() to hand over the notifications that have piled up, and finally looks
 * at queue.files(). The watch and the queue share one settings object, which tests change between
 * calls to move the directory or switch events off. A first scan has to open the watch before any
 * notification can arrive.
 */
#include "service/sources/directory/directory_watch.h"

#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "service/config/service_identity.h"
#include "service/log/service_log.h"
#include "service/queue/file_queue.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/temp_dir.h"

namespace {

class SectionScanTest : public ::testing::Test {
 protected:
  // The body runs after every member below is built, so queue and watch were constructed from
  // settings that were still unfilled. They have to read the values later, which the tests that
  // change settings rely on as well.
  SectionScanTest() {
    settings.name = "S";
    settings.directory = GStr(dir.path());
    settings.recursive = true;
  }

  // Sorted, so that a comparison does not depend on the order in which the scan met the files.
  std::vector<GStr> Known() {
    std::vector<GStr> names;
    for (GFileEntry& e : queue.files()) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  bool IsKnown(const char* name) { return queue.files().Find(name) != nullptr; }
  // Lets the watch report what has happened so far.
  void Settle() {
    // The descriptor is copied once, so IsWatching() has to be asked before each poll: on a closed
    // descriptor poll() reports POLLNVAL, returns 1, and the loop would read a watch that is gone.
    // The loop ends after 50 ms without an event.
    pollfd p{watch.fd(), POLLIN, 0};
    while (watch.IsWatching() && poll(&p, 1, 50) > 0) watch.OnWatchReadable();
  }

  // The order of the members matters: archive and settings come before the queue that is built
  // from them, and the queue before the watch that fills it. Destruction runs the other way round.
  TempDir dir;
  FakeClock clock{2026, 12, 12, 10, 0, 0};
  ScopedClock use_clock{clock};
  GSourceSettings settings;
  platform::ArchiveAttr archive{kArchiveAttributeName, ""};
  GFileQueue queue{settings, archive, [](GFileEntry& e, platform::ExclusiveFile) { e.SetActive(false); }};
  GDirectoryWatch watch{settings, queue};
};

TEST_F(SectionScanTest, AFullScanFindsFilesInSubdirectoriesWhenRecursive) {
  std::filesystem::create_directories(dir / "a/b");
  dir.Write("top.txt", "x");
  dir.Write("a/b/deep.txt", "x");
  watch.Scan();
  EXPECT_TRUE(watch.IsWatching());
  EXPECT_EQ(Known(), (std::vector<GStr>{"a/b/deep.txt", "top.txt"}));

  // The second watch gets a queue of its own, since the first queue already holds the deep file.
  // Of the two files only top.txt lies directly in the directory, hence a size of 1.
  settings.recursive = false;
  GFileQueue flat_queue{settings, archive, nullptr};
  GDirectoryWatch flat{settings, flat_queue};
  flat.Scan();
  EXPECT_EQ(flat_queue.files().size(), 1u);
}

TEST_F(SectionScanTest, AFullScanRunsTheHookAndASubdirectoryScanDoesNot) {
  int hooks = 0;
  watch.SetFullScanHook([&] { ++hooks; });
  std::filesystem::create_directory(dir / "sub");
  watch.Scan();
  watch.Scan("sub");
  EXPECT_EQ(hooks, 1);
}

TEST_F(SectionScanTest, NotificationsQueueNewFilesAndMarkRemovedOnes) {
  watch.Scan();
  dir.Write("new.txt", "x");
  // The file is written right after its directories, possibly before the watch has learned of
  // them. It must be found even if no notification for the file itself was ever sent.
  std::filesystem::create_directories(dir / "later/deeper");
  dir.Write("later/deeper/f.txt", "x");
  Settle();
  EXPECT_TRUE(IsKnown("new.txt"));
  EXPECT_TRUE(IsKnown("later/deeper/f.txt"));
  ASSERT_EQ(rename((dir / "new.txt").c_str(), (dir / "renamed.txt").c_str()), 0);
  Settle();
  // A rename counts as a removal and an arrival. The old entry stays in the list, marked removed,
  // so Find() still returns it here.
  EXPECT_TRUE(queue.files().Find("new.txt")->removed());
  EXPECT_TRUE(queue.files().Find("renamed.txt")->active());
}

// Names are bytes: a line feed, a byte that is no UTF-8, a "%" or a "\" is
// part of the name. A deep tree is scanned and watched to its bottom.
TEST_F(SectionScanTest, OddNamesAndDeepTreesAreFoundByScansAndNotifications) {
  // "%s%n" would be read as conversions if a name ever served as a format string, and \xe9 alone
  // is an incomplete UTF-8 sequence.
  const std::string odd[] = {"new\nline.txt", "caf\xe9.txt", "100%s%n.txt", "back\\slash.txt"};
  std::string deep;
  for (int level = 0; level < 300; ++level) deep += "d/";
  // The first round is found by Scan(), which also opens the watch; the second round makes its
  // whole tree afterwards and has only notifications to go by.
  for (const char* phase : {"scanned/", "notified/"}) {
    std::filesystem::create_directories(dir / (phase + deep));
    for (const std::string& name : odd) dir.Write(phase + name, "x");
    dir.Write(phase + deep + "bottom.txt", "x");
    if (std::string(phase) == "scanned/") {
      watch.Scan();
    } else {
      Settle();
    }
    for (const std::string& name : odd) EXPECT_TRUE(IsKnown((phase + name).c_str())) << phase << name;
    EXPECT_TRUE(IsKnown((phase + deep + "bottom.txt").c_str())) << phase;
  }
}

TEST_F(SectionScanTest, WithEventsDisabledNothingIsWatched) {
  settings.disableevents = true;
  watch.Scan();
  EXPECT_FALSE(watch.IsWatching());
  EXPECT_EQ(watch.fd(), -1);
}

TEST_F(SectionScanTest, AMissingDirectoryIsWatchedOnceItExists) {
  settings.directory = GStr(dir / "later");
  watch.Scan();
  watch.Scan();  // the failure is reported once (see the log)
  EXPECT_FALSE(watch.IsWatching());
  std::filesystem::create_directory(dir / "later");
  dir.Write("later/f.txt", "x");
  watch.Scan();
  EXPECT_TRUE(watch.IsWatching());
  EXPECT_TRUE(IsKnown("f.txt"));
}

TEST_F(SectionScanTest, ADirectoryThatGoesAwayClosesTheWatchUntilTheNextScan) {
  settings.directory = GStr(dir / "root");
  std::filesystem::create_directory(dir / "root");
  watch.Scan();
  ASSERT_TRUE(watch.IsWatching());
  std::filesystem::remove(dir / "root");
  Settle();
  EXPECT_FALSE(watch.IsWatching());
  std::filesystem::create_directory(dir / "root");
  watch.Scan();
  EXPECT_TRUE(watch.IsWatching());
}

// A directory removed and made again is watched again as soon as it is back:
// the main loop asks at every tick, which costs one stat while it is missing.
// Its loss and its return are errors' lines, level 0.
TEST_F(SectionScanTest, ALostDirectoryIsWatchedAgainAsSoonAsItIsBack) {
  settings.directory = GStr(dir / "root");
  std::filesystem::create_directory(dir / "root");
  dir.Write("root/old.txt", "x");
  watch.Scan();
  ClearLoggedMessages();
  // With the level at kLogError, the lines counted below are logged only if they really have that
  // level.
  TheServiceLog().SetLevel(kLogError);
  std::filesystem::remove_all(dir / "root");
  Settle();
  EXPECT_FALSE(watch.IsWatching());
  EXPECT_TRUE(queue.files().Find("old.txt")->removed());
  EXPECT_EQ(CountLogged("In S: monitoring error: "), 1);
  EXPECT_FALSE(watch.RewatchIfBack()) << "still missing";

  std::filesystem::create_directory(dir / "root");
  // The name still has an entry marked removed from before. The new file must make that entry
  // active again instead of being taken for a known one.
  dir.Write("root/old.txt", "a file of the same name");
  dir.Write("root/new.txt", "x");
  EXPECT_TRUE(watch.RewatchIfBack());
  EXPECT_TRUE(watch.IsWatching());
  EXPECT_TRUE(queue.files().Find("old.txt")->active()) << "back, though the pass has not dropped its entry yet";
  EXPECT_TRUE(queue.files().Find("new.txt")->active());
  EXPECT_FALSE(watch.RewatchIfBack()) << "already watched";
  EXPECT_EQ(CountLogged("In S: directory '" + dir / "root" + "' is there again - monitoring it"), 1);
  dir.Write("root/later.txt", "x");
  Settle();
  EXPECT_TRUE(IsKnown("later.txt"));

  settings.disableevents = true;
  watch.Close();
  EXPECT_FALSE(watch.RewatchIfBack()) << "nothing to watch without events";
}

TEST_F(SectionScanTest, ADirectoryThatWentAwayAndStaysAwayIsReportedOnceAsAnError) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* console = open_memstream(&buffer, &size);
  TheServiceLog().SetConsole(console);
  TheServiceLog().SetLevel(kLogError);
  settings.directory = GStr(dir / "root");
  std::filesystem::create_directory(dir / "root");
  watch.Scan();
  std::filesystem::remove(dir / "root");
  Settle();
  watch.Scan();
  watch.Scan();
  // open_memstream() sets buffer and size only on a flush or close, so they must not be read
  // before this.
  fflush(console);
  const std::string log(buffer, size);
  const std::string error = "In S: error opening directory '" + dir / "root" + "'";
  const size_t first = log.find(error);
  EXPECT_NE(first, std::string::npos) << log;
  // If the line was not found at all, first + 1 wraps to 0 and this search covers the whole log
  // again.
  EXPECT_EQ(log.find(error, first + 1), std::string::npos) << log;
  // The log has to let go of the stream before it is closed; the buffer is the caller's to free,
  // after fclose().
  TheServiceLog().SetConsole(nullptr);
  fclose(console);
  free(buffer);
}

TEST_F(SectionScanTest, AnOverflowOfNotificationsLosesNoFile) {
  watch.Scan();
  constexpr int kFiles = 10000;  // two events each: beyond the kernel's queue of 16384
  for (int i = 0; i < kFiles; ++i) {
    FILE* f = fopen((dir / ("f" + std::to_string(i))).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  // Nothing is read until all files exist, so about 20000 events meet a queue of 16384 and the
  // rest are dropped. The names without an event have to be found in some other way.
  Settle();
  EXPECT_EQ(queue.files().size(), static_cast<size_t>(kFiles));
}

}  // namespace
