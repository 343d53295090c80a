// A file rewritten while many threads use its object: no reader sees an
// object whose bytes disagree with their digest, with renames every read is
// a version that was written, and the next check after the last write (the
// clock one second on) has the last version, however many writes fell into
// one second.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/objects/cache/cache_test_fixture.h"

namespace {

constexpr int kReaders = 8;
constexpr int kVersions = 200;
// Writes per second of the engine clock.
constexpr int kWritesPerSecond = 10;

class CachedObjectConcurrencyTest : public ObjectCacheTestBase {
 protected:
  // Version `n`: its length changes from one version to the next.
  static std::string Version(int n) { return std::string(static_cast<size_t>(10 + n % 37), 'a' + n % 26) + std::to_string(n); }

  // Runs the readers while `write` writes every version; each reader checks
  // what it sees with `check` (which records failures).
  void WriteWhileReading(const std::function<void(int)>& write, const std::function<void(const std::string&)>& check) {
    std::atomic<bool> writing{true};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
      readers.emplace_back([&] {
        do {
          refptr<FileObject> object = Load("/data.txt", file_);
          const auto [bytes, digest] = object->Read();
          if (digest != std::hash<std::string>()(bytes)) torn_.fetch_add(1);
          check(bytes);
        } while (writing.load());
      });
    }
    for (int n = 1; n <= kVersions; ++n) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        written_.insert(Version(n));
      }
      write(n);
      if (n % kWritesPerSecond == 0) Advance(1);
    }
    writing.store(false);
    for (std::thread& reader : readers) reader.join();
  }
  bool WasWritten(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    return written_.count(bytes) != 0;
  }
  // The object after the writer stopped, at the next check.
  std::string LastSeen() {
    Advance(1);
    return Load("/data.txt", file_)->Bytes();
  }

  std::string file_ = WriteSource("data.txt", Version(0), kStart);
  std::mutex lock_;
  std::set<std::string> written_{Version(0)};
  std::atomic<int> torn_{0};
};

TEST_F(CachedObjectConcurrencyTest, ReplacedByRenameEveryReadIsAWrittenVersion) {
  std::atomic<int> unknown{0};
  WriteWhileReading(
      [&](int n) {
        const std::string next = file_ + ".new";
        std::ofstream(next, std::ios::binary) << Version(n);
        ASSERT_EQ(std::rename(next.c_str(), file_.c_str()), 0);
      },
      [&](const std::string& bytes) {
        if (!WasWritten(bytes)) unknown.fetch_add(1);
      });
  EXPECT_EQ(torn_.load(), 0);
  EXPECT_EQ(unknown.load(), 0);
  EXPECT_EQ(LastSeen(), Version(kVersions));
}

TEST_F(CachedObjectConcurrencyTest, RewrittenInPlaceNoObjectIsTornAndTheLastVersionIsFound) {
  WriteWhileReading([&](int n) { std::ofstream(file_, std::ios::binary | std::ios::trunc) << Version(n); },
                    [](const std::string&) {});
  EXPECT_EQ(torn_.load(), 0);
  EXPECT_EQ(LastSeen(), Version(kVersions));
}

}  // namespace
