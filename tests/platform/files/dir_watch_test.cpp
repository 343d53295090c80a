/*
 * Runs a directory watch against real inotify events in temporary directories. A test opens the
 * watch, changes the tree, then drains until the recorder holds what it waits for. Drain calls the
 * listener on the test's own thread, so the recorder needs no lock. That something is not reported
 * is shown with a marker file written later: events are queued in order, so once the marker is
 * seen, an earlier event would have been seen too. Reported names are relative to the watched
 * root.
 */
#include "platform/files/dir_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fakes/temp_dir.h"

namespace {

using platform::DirWatch;
using Action = DirWatch::Action;

class Recorder : public DirWatch::Listener {
 public:
  void OnChange(Action action, std::string_view name) override {
    // Copies the name, since a string_view does not own its characters and the list outlives the
    // callback.
    changes.emplace_back(action, std::string(name));
  }
  void OnChangesLost() override { ++lost; }
  void OnWatchFailed(int err) override { failed_errno = err; }
  void OnSubdirectoryNotWatched(std::string_view name, int) override {
    unwatched.emplace_back(name);
  }

  bool Saw(Action action, const std::string& name) const {
    return std::find(changes.begin(), changes.end(), std::make_pair(action, name)) != changes.end();
  }
  // For files that may be reported in more than one way, where only the name matters.
  bool SawAny(const std::string& name) const {
    return std::any_of(changes.begin(), changes.end(), [&](auto& c) { return c.second == name; });
  }

  std::vector<std::pair<Action, std::string>> changes;
  int lost = 0;
  // 0 means that the watch has not failed.
  int failed_errno = 0;
  std::vector<std::string> unwatched;
};

class DirWatchTest : public ::testing::Test {
 protected:
  // Drains until `done` holds or 30 seconds pass (events arrive at once on
  // a local file system, but a loaded machine may not run this thread for a
  // while; the limit only bounds a failing test).
  bool DrainUntil(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      // done() is tested before this, so a condition met by the very drain that closed the watch
      // still counts. Once the watch is closed no further event can come, so waiting on would be
      // pointless.
      if (!watch.IsWatching() || std::chrono::steady_clock::now() > end) return false;
      pollfd p{watch.fd(), POLLIN, 0};
      // Waits 50 ms at most, so the time limit is looked at again even when no event comes.
      if (poll(&p, 1, 50) > 0) watch.Drain();
    }
    return true;
  }
  // Drains what has arrived so far.
  void DrainNow() {
    // A pause of 20 ms without events counts as drained.
    pollfd p{watch.fd(), POLLIN, 0};
    while (watch.IsWatching() && poll(&p, 1, 20) > 0) watch.Drain();
  }

  TempDir dir;
  Recorder rec;
  // Declared last, so it is destroyed first, while the listener it was given and the directory
  // still exist.
  DirWatch watch{rec};
};

TEST_F(DirWatchTest, ReportsCreationChangeRenameAndRemovalOfFiles) {
  // Opened before the first write, because inotify reports only what happens after a watch is
  // added.
  ASSERT_TRUE(watch.Open(dir.path().c_str(), false));
  dir.Write("a.txt", "x");
  // Waits for the change, which follows the creation in the queue, so kAdded must be there
  // already. The rename below works the same way: the new name comes after the old one.
  ASSERT_TRUE(DrainUntil([&] { return rec.Saw(Action::kModified, "a.txt"); }));
  EXPECT_TRUE(rec.Saw(Action::kAdded, "a.txt"));
  ASSERT_EQ(rename((dir / "a.txt").c_str(), (dir / "b.txt").c_str()), 0);
  ASSERT_TRUE(DrainUntil([&] { return rec.Saw(Action::kRenamedNewName, "b.txt"); }));
  EXPECT_TRUE(rec.Saw(Action::kRenamedOldName, "a.txt"));
  ASSERT_EQ(unlink((dir / "b.txt").c_str()), 0);
  EXPECT_TRUE(DrainUntil([&] { return rec.Saw(Action::kRemoved, "b.txt"); }));
}

TEST_F(DirWatchTest, WithoutRecursionFilesInSubdirectoriesAreNotReported) {
  std::filesystem::create_directory(dir / "sub");
  ASSERT_TRUE(watch.Open(dir.path().c_str(), false));
  // Only the root is watched; with recursion "sub" would make it 2.
  EXPECT_EQ(watch.watch_count(), 1u);
  dir.Write("sub/f.txt", "x");
  dir.Write("top.txt", "x");
  ASSERT_TRUE(DrainUntil([&] { return rec.SawAny("top.txt"); }));
  EXPECT_FALSE(rec.SawAny("sub/f.txt"));
}

TEST_F(DirWatchTest, DirectoriesMadeAfterTheWatchAreListedAfterTheirWatchIsAdded) {
  std::filesystem::create_directory(dir / "old");
  ASSERT_TRUE(watch.Open(dir.path().c_str(), true));
  EXPECT_EQ(watch.watch_count(), 2u);
  dir.Write("old/in-old.txt", "x");
  // mkdir -p with a file at once: only "a" is reported by inotify itself.
  std::filesystem::create_directories((dir / "a/b/c"));
  dir.Write("a/b/c/deep.txt", "x");
  ASSERT_TRUE(DrainUntil([&] { return rec.SawAny("a/b/c/deep.txt") && rec.SawAny("old/in-old.txt"); }));
  // The new tree is watched: later files in it are reported.
  dir.Write("a/b/c/later.txt", "x");
  EXPECT_TRUE(DrainUntil([&] { return rec.Saw(Action::kModified, "a/b/c/later.txt"); }));
  // The root, "old", "a", "a/b" and "a/b/c".
  EXPECT_EQ(watch.watch_count(), 5u);
}

TEST_F(DirWatchTest, ADirectoryMovedInIsListedAndAMovedOutOneIsForgotten) {
  TempDir outside;
  std::filesystem::create_directory(outside / "in");
  outside.Write("in/carried.txt", "x");
  std::filesystem::create_directory(dir / "leaving");
  ASSERT_TRUE(watch.Open(dir.path().c_str(), true));
  ASSERT_EQ(rename((outside / "in").c_str(), (dir / "in").c_str()), 0);
  // A file carried in with its directory causes no event of its own, so only a listing of the new
  // directory can report it.
  ASSERT_TRUE(DrainUntil([&] { return rec.Saw(Action::kAdded, "in/carried.txt"); }));
  EXPECT_TRUE(rec.Saw(Action::kRenamedNewName, "in"));

  ASSERT_EQ(rename((dir / "leaving").c_str(), (outside / "leaving").c_str()), 0);
  ASSERT_TRUE(DrainUntil([&] { return rec.Saw(Action::kRenamedOldName, "leaving"); }));
  // An inotify watch stays with a directory wherever it is moved. Unless the watch is dropped,
  // this file would still be reported under the old name.
  outside.Write("leaving/after.txt", "x");
  dir.Write("marker.txt", "x");
  ASSERT_TRUE(DrainUntil([&] { return rec.SawAny("marker.txt"); }));
  EXPECT_FALSE(rec.SawAny("leaving/after.txt"));
}

TEST_F(DirWatchTest, ADirectoryRenamedInsideTheTreeReportsUnderItsNewName) {
  std::filesystem::create_directory(dir / "before");
  ASSERT_TRUE(watch.Open(dir.path().c_str(), true));
  ASSERT_EQ(rename((dir / "before").c_str(), (dir / "after").c_str()), 0);
  ASSERT_TRUE(DrainUntil([&] { return rec.Saw(Action::kRenamedNewName, "after"); }));
  // The kernel's watch survives the rename, so the name kept for it has to change, or the file
  // would come up as "before/f.txt".
  dir.Write("after/f.txt", "x");
  ASSERT_TRUE(DrainUntil([&] { return rec.Saw(Action::kModified, "after/f.txt"); }));
  EXPECT_FALSE(rec.SawAny("before/f.txt"));
  // The root and "after": the rename must not leave a second entry for the same directory.
  EXPECT_EQ(watch.watch_count(), 2u);
}

TEST_F(DirWatchTest, ASubdirectoryRemovedAndMadeAgainIsWatchedAgain) {
  std::filesystem::create_directory(dir / "sub");
  dir.Write("sub/old.txt", "x");
  ASSERT_TRUE(watch.Open(dir.path().c_str(), true));
  // Removed and made again before the watcher reads a single event.
  std::filesystem::remove_all(dir / "sub");
  std::filesystem::create_directory(dir / "sub");
  // The watch on the first "sub" ended with that directory. The second one is a new directory that
  // needs its own watch, although the name is the same.
  dir.Write("sub/new.txt", "x");
  ASSERT_TRUE(DrainUntil([&] { return rec.SawAny("sub/new.txt"); }));
  EXPECT_TRUE(rec.Saw(Action::kRemoved, "sub/old.txt"));
  dir.Write("sub/later.txt", "x");
  EXPECT_TRUE(DrainUntil([&] { return rec.Saw(Action::kModified, "sub/later.txt"); }));
  EXPECT_EQ(watch.watch_count(), 2u);
}

TEST_F(DirWatchTest, AQueueOverflowAsksForAFullScanAndWatchesDirectoriesItHid) {
  ASSERT_TRUE(watch.Open(dir.path().c_str(), true));
  // Two events a file: more than the kernel's default queue of 16384 events.
  for (int i = 0; i < 10000; ++i) {
    int fd = open((dir / "f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  // At the default limit the queue is full by now and this creation event is lost, so only a new
  // look at the tree after the overflow can find the directory.
  std::filesystem::create_directory(dir / "hidden-by-overflow");
  ASSERT_TRUE(DrainUntil([&] { return rec.lost > 0; }));
  // Takes the rest of the backlog first, so that the event for the file below finds room in the
  // queue.
  DrainNow();
  dir.Write("hidden-by-overflow/x.txt", "x");
  EXPECT_TRUE(DrainUntil([&] { return rec.SawAny("hidden-by-overflow/x.txt"); }));
}

TEST_F(DirWatchTest, RemovingTheRootFailsTheWatch) {
  // The watched root lies inside another temporary directory, so the test can remove it and leave
  // the fixture's own directory alone.
  TempDir other;
  std::filesystem::create_directory(other / "root");
  ASSERT_TRUE(watch.Open((other / "root").c_str(), true));
  ASSERT_EQ(rmdir((other / "root").c_str()), 0);
  DrainUntil([&] { return rec.failed_errno != 0; });  // ends when the watch closes
  EXPECT_EQ(rec.failed_errno, ENOENT);
  EXPECT_FALSE(watch.IsWatching());
}

TEST_F(DirWatchTest, TheFdStaysTheSameAcrossCloseAndOpenAndOldEventsAreDropped) {
  ASSERT_TRUE(watch.Open(dir.path().c_str(), true));
  int fd = watch.fd();
  dir.Write("before-close.txt", "x");
  // The creation above is still unread in the queue here. Opening again must not deliver it,
  // though the fd stays the same, which lets a poller keep its registration.
  watch.Close();
  EXPECT_FALSE(watch.IsWatching());
  ASSERT_TRUE(watch.Open(dir.path().c_str(), true));
  EXPECT_EQ(watch.fd(), fd);
  dir.Write("after-open.txt", "x");
  ASSERT_TRUE(DrainUntil([&] { return rec.SawAny("after-open.txt"); }));
  EXPECT_FALSE(rec.SawAny("before-close.txt"));
}

TEST_F(DirWatchTest, OpeningAMissingDirectoryFails) {
  EXPECT_FALSE(watch.Open((dir / "missing").c_str(), true));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(watch.IsWatching());
}

TEST_F(DirWatchTest, SymbolicLinksToDirectoriesAreNotFollowed) {
  TempDir target;
  ASSERT_EQ(symlink(target.path().c_str(), (dir / "link").c_str()), 0);
  ASSERT_TRUE(watch.Open(dir.path().c_str(), true));
  // The link adds no watch; following it would make the count 2.
  EXPECT_EQ(watch.watch_count(), 1u);
  target.Write("elsewhere.txt", "x");
  dir.Write("marker.txt", "x");
  ASSERT_TRUE(DrainUntil([&] { return rec.SawAny("marker.txt"); }));
  EXPECT_FALSE(rec.SawAny("link/elsewhere.txt"));
}

}  // namespace
