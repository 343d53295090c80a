// What a page benchmark runs on: an engine without log directory or trace,
// and a source directory of its own (removed afterwards) with the cache its
// pages are found in.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/core/global/gglobal.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/engine_cache.h"
#include "platform/threads/clock.h"

class BenchGlobal : public GGlobal {
 public:
  GStr GetLogDirectory() override { return GStr(); }
  int32_t GetTraceOptions() override { return 0; }
};

class BenchEnvironment : public CacheEnvironment {
 public:
  BenchEnvironment() {
    char pattern[] = "/tmp/kestro-page-bench-XXXXXX";
    source_ = mkdtemp(pattern);
  }
  ~BenchEnvironment() override { std::filesystem::remove_all(source_); }
  const std::string& source() const { return source_; }

  int64_t Now() override { return platform::CurrentClock().NowSeconds(); }
  GStr SourceDirectory() override { return GStr(source_.c_str()); }
  GStr SharedDirectory() override { return GStr(); }
  void ReinitTable(const char*) override {}
  GCache* ApplicationCache() override { return &cache_; }
  bool IdentitiesInUse() override { return false; }
  bool TranslationsOn() override { return false; }
  refptr<GCIdentity> Identities() override { return nullptr; }
  refptr<GCTranslation> Translations() override { return nullptr; }
  platform::FileSystem& Files() override { return platform::RealFileSystem(); }
  bool RunsFromDataFile() override { return false; }

 private:
  std::string source_;
  EngineCache cache_;
};
