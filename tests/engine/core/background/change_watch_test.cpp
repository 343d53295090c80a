/*
 * Checks how file changes picked up by a ChangeWatch reach the cached objects. A test starts a
 * watch on a temporary directory, changes files there, waits for the kernel's events and drains
 * them into pending names, which ReloadChangedFiles or ProcessSharedFiles then applies to a fake
 * cache. The watch has to be started before the change and drained before the names are processed.
 * The current time is passed in as an argument, so settling and ageing need no real waiting.
 */
#include "engine/core/background/change_watch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/background/change_reload.h"
#include "tests/fakes/fake_object_cache.h"
#include "tests/fakes/logged_test_environment.h"

namespace {

class BackgroundDirWatch : public ::testing::Test, protected LoggedTestEnvironment {
 protected:
  BackgroundDirWatch() {
    // Both directories must exist before a test starts its watch, since Start on a missing one
    // leaves it not watching.
    std::filesystem::create_directories(source_dir() + "/sub");
    std::filesystem::create_directories(shared_dir());
  }
  std::string source_dir() const { return dir_ / "src"; }
  std::string shared_dir() const { return dir_ / "shared"; }
  int64_t now() const { return clock_.NowMicros() / 1000000; }

  // Waits for the watch's events (the kernel's, no sleeping) and records them.
  static void DrainWhenReady(ChangeWatch& watch) {
    pollfd ready{watch.fd(), POLLIN, 0};
    // The 5 seconds only bound a failure: poll returns 1 as soon as an event is queued and 0 if
    // none came.
    ASSERT_EQ(poll(&ready, 1, 5000), 1) << "no change seen";
    watch.Drain();
  }
  // Gives `path` the last write time `when` (seconds since 1970).
  static void SetWriteTime(const std::string& path, int64_t when) {
    timespec times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  refptr<FakeCacheObj> Cached(const char* name, const std::string& file = std::string()) {
    // Without `file` the object gets a null file name; the returned reference lets the test read
    // its counters after the cache has used it.
    refptr<FakeCacheObj> object = new FakeCacheObj(name, file.empty() ? nullptr : file.c_str());
    cache_.InsertObj(object.get());
    return object;
  }

  FakeCache cache_;
};

TEST_F(BackgroundDirWatch, AModifiedPageFileReloadsItsObjectOnceAfterTheSettleTime) {
  const std::string page = dir_.Write("src/sub/page.zml", "one");
  refptr<FakeCacheObj> object = Cached("/sub/page.zml");
  ChangeWatch source(ChangeWatch::Kind::kSource);
  source.Start(GStr(source_dir().c_str()));
  ASSERT_TRUE(source.IsWatching());

  dir_.Write("src/sub/page.zml", "two");
  // Two saves of one file must end in a single validation, so the pending names may not count it
  // twice.
  dir_.Write("src/sub/page.zml", "three");  // saved twice
  DrainWhenReady(source);
  ASSERT_TRUE(source.HasPending());

  // The kernel stamped the file with the system's time; this puts it on the test's clock, so its
  // age is exactly 0 in the first call and kReloadSettleSeconds + 1 in the second.
  SetWriteTime(page, now());
  ReloadChangedFiles(source, cache_, GStr(source_dir().c_str()), now());
  EXPECT_EQ(object->validations, 0) << "written just now: kept for later";
  ASSERT_TRUE(source.HasPending());

  ReloadChangedFiles(source, cache_, GStr(source_dir().c_str()), now() + kReloadSettleSeconds + 1);
  EXPECT_EQ(object->validations, 1);
  EXPECT_FALSE(source.HasPending());
}

TEST_F(BackgroundDirWatch, ADeletedFileIsDroppedWithoutTouchingItsObject) {
  const std::string page = dir_.Write("src/gone.zml", "x");
  refptr<FakeCacheObj> gone = Cached("/gone.zml");
  ChangeWatch source(ChangeWatch::Kind::kSource);
  source.Start(GStr(source_dir().c_str()));
  std::filesystem::remove(page);
  DrainWhenReady(source);
  // Names are relative to the watched directory with a leading slash, the form in which the object
  // is cached.
  EXPECT_EQ(source.TakePending(), std::vector<std::string>{"/gone.zml"});

  // TakePending emptied the list, so the name is put back for the reload to meet a file that no
  // longer exists.
  source.Repend("/gone.zml");
  ReloadChangedFiles(source, cache_, GStr(source_dir().c_str()), now() + 100);
  EXPECT_EQ(gone->validations, 0);
  EXPECT_FALSE(gone->dirty);
  EXPECT_FALSE(source.HasPending());
}

TEST_F(BackgroundDirWatch, ADirectoryThatCannotBeWatchedIsReported) {
  ChangeWatch source(ChangeWatch::Kind::kSource);
  source.Start(GStr((dir_ / "missing").c_str()));
  EXPECT_FALSE(source.IsWatching());
  EXPECT_NE(ErrorLog().find("Background thread: Cannot monitor source directory " + (dir_ / "missing") +
                            " for changes:\n\tReason: "),
            std::string::npos)
      << ErrorLog();
}

TEST_F(BackgroundDirWatch, SharedDirMarkersSetTheVersionOfTheirSize) {
  refptr<FakeCacheObj> small = Cached("x/y");
  refptr<FakeCacheObj> large = Cached("big");
  ChangeWatch shared(ChangeWatch::Kind::kShared);
  shared.Start(GStr(shared_dir().c_str()));
  // A file name can't contain a slash, so the marker for "x/y" carries it as %2F.
  dir_.Write("shared/x%2Fy", std::string(5, '.'));
  dir_.Write("shared/big", std::string(40000, '.'));
  DrainWhenReady(shared);  // the writes above queued all their events

  ProcessSharedFiles(shared, cache_, GStr(shared_dir().c_str()));
  EXPECT_EQ(small->shared_version, 5);
  EXPECT_TRUE(small->dirty);
  // The version wraps at 32768: 40000 - 32768 = 7232, while a size of 5 stays 5.
  EXPECT_EQ(large->shared_version, 7232);
  EXPECT_TRUE(large->dirty);
  EXPECT_FALSE(small->touched || large->touched) << "a change another process announced is not announced back";
  EXPECT_EQ(cache_.unvalidated_lookups.load(), cache_.lookups.load()) << "looked up without validating";
}

TEST_F(BackgroundDirWatch, SharedDirMarkersOlderThanSevenDaysAreRemoved) {
  const std::string old_marker = dir_.Write("shared/old", "x");
  const std::string young_marker = dir_.Write("shared/young", "x");
  // One marker is a second past its life and the other has a minute left, measured against the
  // same now() that the clean-up gets.
  SetWriteTime(old_marker, now() - kSharedMarkerLifeSeconds - 1);
  SetWriteTime(young_marker, now() - kSharedMarkerLifeSeconds + 60);
  CleanSharedDirectory(GStr(shared_dir().c_str()), now());
  EXPECT_FALSE(std::filesystem::exists(old_marker));
  EXPECT_TRUE(std::filesystem::exists(young_marker));
}

}  // namespace
