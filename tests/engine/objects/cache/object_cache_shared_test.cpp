// Two processes of one installation, played by two caches sharing a shared
// directory: a change in one reaches the other through the touch file and
// the background thread's change watch, and goes no further.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/background/change_reload.h"
#include "engine/core/background/change_watch.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"

namespace {

// The real file system, counting the files opened for writing.
class CountingFileSystem : public platform::FileSystem {
 public:
  platform::UniqueFd Open(const std::string& path, int flags, mode_t mode) override {
    // The access mode is a value inside the flags, not a single bit, so it has to be masked out
    // before comparing. Write-only and read-write opens both count, and the count rises before the
    // open, so a failed one counts too.
    if ((flags & O_ACCMODE) != O_RDONLY) writes.fetch_add(1);
    return real_.Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, size_t size) override { return real_.Read(fd, buffer, size); }
  ssize_t Write(int fd, const void* data, size_t size) override { return real_.Write(fd, data, size); }
  bool Sync(int fd) override { return real_.Sync(fd); }
  bool FileStatus(int fd, struct stat& status) override { return real_.FileStatus(fd, status); }
  bool Status(const std::string& path, struct stat& status) override { return real_.Status(path, status); }
  bool LinkStatus(const std::string& path, struct stat& status) override { return real_.LinkStatus(path, status); }
  bool Rename(const std::string& from, const std::string& to, unsigned flags) override {
    return real_.Rename(from, to, flags);
  }
  bool Link(const std::string& from, const std::string& to) override { return real_.Link(from, to); }
  bool LinkFile(int fd, const std::string& to) override { return real_.LinkFile(fd, to); }
  bool Unlink(const std::string& path) override { return real_.Unlink(path); }
  bool MakeDirectory(const std::string& path, mode_t mode) override { return real_.MakeDirectory(path, mode); }
  bool SetTimes(int fd, const struct timespec times[2]) override { return real_.SetTimes(fd, times); }
  bool GetAttribute(int fd, const char* name, std::string& value) override {
    return real_.GetAttribute(fd, name, value);
  }
  bool GetLinkAttribute(const std::string& path, const char* name, std::string& value) override {
    return real_.GetLinkAttribute(path, name, value);
  }
  bool SetAttribute(int fd, const char* name, const std::string& value) override {
    return real_.SetAttribute(fd, name, value);
  }
  bool FreeSpace(const std::string& path, uint64_t& bytes) override { return real_.FreeSpace(path, bytes); }

  // Only grows, so a test compares it before and after a step. Atomic, so that opens on different
  // threads may count at once.
  std::atomic<int> writes{0};

 private:
  platform::FileSystem& real_ = platform::RealFileSystem();
};

// Both caches live in one test process and share one environment, so its reinit_tables records
// what either of them does. `first_` is just another name for the base fixture's cache; `second_`
// is the extra one that plays the other process.
class ObjectCacheSharedTest : public ObjectCacheTestBase {
 protected:
  // The body runs after the members below are built, so the path and the counting file system
  // exist when the environment is pointed at them.
  ObjectCacheSharedTest() {
    std::filesystem::create_directories(shared_dir_);
    environment_.shared = shared_dir_;
    environment_.files = &files_;
  }

  // The second process's background thread sees the touch file of `name`.
  void SecondSees(const std::string& encoded_name) {
    // No thread or file notification takes part: the name is put into the watch by hand and
    // handled at once on the calling thread. A test can therefore check the state just before and
    // just after.
    ChangeWatch watch(ChangeWatch::Kind::kShared);
    watch.Repend("/" + encoded_name);
    ProcessSharedFiles(watch, second_, GStr(shared_dir_.c_str()));
  }

  const std::string shared_dir_ = dir_ / "shared";
  CountingFileSystem files_;
  EngineCache& first_ = cache_;
  EngineCache second_;
};

TEST_F(ObjectCacheSharedTest, ADirtiedNameReachesTheOtherProcessAndStopsThere) {
  const refptr<GCacheObj> theirs = second_.GetObj("orders", &CachedObject::Create);
  refptr<CachedObject> page = dynamic_cast<CachedObject*>(second_.GetObj("/orders.zml", &CachedObject::Create).get());
  page->Uses("orders", nullptr, nullptr);
  ASSERT_FALSE(theirs->IsDirty() || page->IsExpired());

  first_.SetDirty("orders");  // the first process never used "orders" before
  ASSERT_TRUE(std::filesystem::exists(shared_dir_ + "/orders")) << "its touch file is written";
  EXPECT_FALSE(theirs->IsDirty()) << "nothing reaches the other process by itself";

  // Taken after the first cache has written, so an open for writing by the second one would show
  // as a difference.
  const int writes = files_.writes.load();
  SecondSees("orders");
  EXPECT_TRUE(theirs->IsDirty());
  EXPECT_TRUE(page->IsExpired()) << "its users expire there too";
  EXPECT_EQ(files_.writes.load(), writes) << "the other process announces nothing back";
  EXPECT_TRUE(environment_.reinit_tables.empty()) << "version 0: no table's definition changed";
}

TEST_F(ObjectCacheSharedTest, ARaisedVersionReReadsTheTableInTheOtherProcess) {
  const refptr<GCacheObj> theirs = second_.GetObj("orders", &CachedObject::Create);
  // Raises the version from 0 to 1 and writes the touch file. Plain dirtying, as in the test
  // above, leaves the version at 0, and then no table is read again.
  first_.IncSharedVersion("orders");
  EXPECT_EQ(std::filesystem::file_size(shared_dir_ + "/orders"), 1u);
  SecondSees("orders");
  EXPECT_EQ(environment_.reinit_tables, std::vector<std::string>{"orders"});
  EXPECT_EQ(dynamic_cast<CachedObject*>(theirs.get())->GetSharedVersion(), 1);
  // The file still carries version 1 and the second cache already has it, so the list stays at one
  // entry.
  SecondSees("orders");
  EXPECT_EQ(environment_.reinit_tables.size(), 1u) << "the same version again: nothing new";
}

TEST_F(ObjectCacheSharedTest, NamesAreEncodedInTheTouchFilesAndDecodedByTheWatch) {
  const refptr<GCacheObj> theirs = second_.GetObj("dbo.Orders", &CachedObject::Create);
  first_.SetDirty("dbo.Orders");
  // The dot becomes %2E and the capital O stays. The watch is given the name in this form, and
  // decoding has to lead back to dbo.Orders for the object to be found.
  ASSERT_TRUE(std::filesystem::exists(shared_dir_ + "/dbo%2EOrders"));
  SecondSees("dbo%2EOrders");
  EXPECT_TRUE(theirs->IsDirty());
}

}  // namespace
