// What a page benchmark runs on: an engine without log directory or trace,
// and a source directory of its own (removed afterwards) with the cache its
// pages are found in; and the loop that renders one page per iteration.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/core/global/gglobal.h"
#include "engine/core/pagelayer/page_layer.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request/request_layer.h"
#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/funcs/library/function_library.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/engine_cache.h"
#include "engine/pages/layer/pages_layer.h"
#include "engine/pages/serving/url_resource.h"
#include "engine/pages/tags/install_tags.h"
#include "engine/values/scopes/gscope.h"
#include "platform/time/clock.h"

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

// The engine with the functions, the tags and the layers installed, and the
// page `file` of the directory `pages` as /public/`file` of the source
// directory.
struct PageBench {
  PageBench(const std::string& pages, const std::string& file) {
    InstallFunctionLibrary();
    InstallTags();
    InstallPagesLayer();
    InstallRequestLayer();
    std::filesystem::create_directories(environment.source() + "/public");
    std::filesystem::copy_file(pages + "/" + file, environment.source() + "/public/" + file);
    InstallCacheEnvironment(&environment);
  }
  BenchGlobal global;
  BenchEnvironment environment;
};

// Runs `path` as an included page once per iteration, on the calling
// thread's request with a "var" scope, its output into a capture buffer;
// the bytes the last run wrote.
inline int64_t RenderEachIteration(benchmark::State& state, PageBench& bench, const char* path) {
  refptr<ThreadRequest> thread_request = bench.global.GetThread(true)->GetReq();
  auto* request = dynamic_cast<GHttpRequest*>(thread_request.get());
  refptr<GScope> variables = new GScope("var");
  request->PushScope(variables.get());
  int64_t bytes = 0;
  for (auto _ : state) {
    refptr<GDataBuffer> output = new GDataBuffer();
    request->SetCapture(output.get());
    UrlResource(*request, GStr(path), true, nullptr).Run();
    request->SetCapture(nullptr);
    bytes = output->GetLength();
  }
  request->PopScope();
  return bytes;
}
