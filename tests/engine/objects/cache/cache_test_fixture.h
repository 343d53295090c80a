// Cached objects and the object cache on temporary files, with a clock the
// test sets: the cache's environment reads the platform clock (a FakeClock
// here), the directories are the test's, tables whose metadata would be
// re-read are recorded, and the file system may be replaced.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/objects/cache/engine_cache.h"
#include "platform/time/clock.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/scoped_install.h"
#include "tests/fakes/temp_dir.h"

class TestCacheEnvironment : public CacheEnvironment {
 public:
  int64_t Now() override { return platform::CurrentClock().NowSeconds(); }
  GStr SourceDirectory() override {
    std::lock_guard<std::mutex> guard(lock);
    return GStr(source.c_str());
  }
  GStr SharedDirectory() override {
    std::lock_guard<std::mutex> guard(lock);
    return GStr(shared.c_str());
  }
  void ReinitTable(const char* table) override {
    std::lock_guard<std::mutex> guard(lock);
    reinit_tables.push_back(table);
  }
  GCache* ApplicationCache() override { return application_cache; }
  bool IdentitiesInUse() override { return identities_in_use; }
  bool TranslationsOn() override { return translations_on; }
  refptr<GCIdentity> Identities() override { return identities; }
  refptr<GCTranslation> Translations() override { return translations; }
  platform::FileSystem& Files() override { return files ? *files : platform::RealFileSystem(); }
  bool RunsFromDataFile() override { return data_file; }

  std::mutex lock;
  std::string source;
  std::string shared;
  std::vector<std::string> reinit_tables;
  GCache* application_cache = nullptr;
  bool identities_in_use = false;
  bool translations_on = false;
  refptr<GCIdentity> identities;
  refptr<GCTranslation> translations;
  platform::FileSystem* files = nullptr;
  bool data_file = false;
};

using ScopedCacheEnvironment = ScopedInstall<CacheEnvironment, InstallCacheEnvironment>;

// An object loaded from its file: its bytes, kept with their digest, and
// how often it loaded. A missing file is kept as H015.
class FileObject : public CachedObject {
 public:
  using CachedObject::CachedObject;
  static GCacheObj* Make(const char* name, const char* file) { return new FileObject(name, file); }

  void Flush() override {
    std::lock_guard<GCriticalSection> guard(GetLock());
    loads.fetch_add(1);
    if (IsDirty()) {
      std::ifstream in(GetFilePath().str(), std::ios::binary);
      if (in) {
        bytes_ = std::string(std::istreambuf_iterator<char>(in), {});
        digest_ = std::hash<std::string>()(bytes_);
        SetException(nullptr);
      } else {
        const refptr<GErrMsg> error = new GErrMsg('H', 15);
        SetException(new GHttpExc(error.get()));
      }
    }
    CachedObject::Flush();
  }

  using CachedObject::Read;  // the record reader, beside this one
  // The bytes and their digest as one reader sees them.
  std::pair<std::string, size_t> Read() {
    std::lock_guard<GCriticalSection> guard(GetLock());
    return {bytes_, digest_};
  }
  std::string Bytes() { return Read().first; }

  std::atomic<int> loads{0};

 private:
  std::string bytes_;
  size_t digest_ = 0;
};

class ObjectCacheTestBase : public ::testing::Test {
 protected:
  // 2026-12-10 12:00:00 UTC.
  static constexpr int64_t kStart = 1796904000;

  ObjectCacheTestBase() { environment_.source = dir_ / "src"; }

  int64_t Now() const { return clock_.NowMicros() / 1000000; }
  void Advance(int64_t seconds) { clock_.AdvanceMs(static_cast<uint64_t>(seconds) * 1000); }

  // Writes `file` below the source directory, modified at `modified` (and
  // `nanoseconds` past it); its path.
  std::string WriteSource(const std::string& file, const std::string& bytes, int64_t modified, long nanoseconds = 0) {
    std::filesystem::create_directories(dir_ / "src");
    const std::string path = dir_.Write("src/" + file, bytes);
    SetModified(path, modified, nanoseconds);
    return path;
  }
  static void SetModified(const std::string& path, int64_t seconds, long nanoseconds = 0) {
    const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds}, {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }

  // The file object `name` of the cache, made and validated on first use.
  refptr<FileObject> Load(const std::string& name, const std::string& file) {
    const refptr<GCacheObj> found = cache_.GetObj(name.c_str(), &FileObject::Make, file.c_str());
    return dynamic_cast<FileObject*>(found.get());
  }

  FakeClock clock_{kStart * 1000000};
  ScopedClock use_clock_{clock_};
  TempDir dir_;
  TestCacheEnvironment environment_;
  ScopedCacheEnvironment use_environment_{environment_};
  EngineCache cache_;
};

// The code of the error an expression raises ("" when none).
template <class Run>
std::string RaisedCode(Run run) {
  try {
    run();
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> caught(raised);
    caught->Uncount();
    return caught->GetError() ? caught->GetError()->GetCode().str() : "?";
  }
  return "";
}
