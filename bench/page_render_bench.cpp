// Rendering a cached page: bench/pages/rows.zml (a list of 100 rows built
// in the page, then written as a <table> with the default HTML quoting),
// run as a page included into the request (what a served page runs, without
// the scopes and input a served page sets up, which a "var" scope stands
// for), once per iteration, on one request whose output goes to a capture
// buffer. bench/page_peers.sh
// sets it beside PHP including bench/pages/rows.php.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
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
#include "platform/threads/clock.h"

namespace {

class BenchGlobal : public GGlobal {
 public:
  GStr GetLogDirectory() override { return GStr(); }
  int32_t GetTraceOptions() override { return 0; }
};

// A source directory with the page as /public/rows.zml.
class BenchEnvironment : public CacheEnvironment {
 public:
  BenchEnvironment() {
    char pattern[] = "/tmp/kestro-page-render-XXXXXX";
    source_ = mkdtemp(pattern);
    std::filesystem::create_directories(source_ + "/public");
    std::filesystem::copy_file(std::string(BENCH_PAGES_DIR) + "/rows.zml", source_ + "/public/rows.zml");
  }
  ~BenchEnvironment() override { std::filesystem::remove_all(source_); }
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

struct Shared {
  Shared() {
    InstallFunctionLibrary();
    InstallTags();
    InstallPagesLayer();
    InstallRequestLayer();
    InstallCacheEnvironment(&environment);
  }
  BenchGlobal global;
  BenchEnvironment environment;
};

void BM_PageRender(benchmark::State& state) {
  static Shared shared;
  refptr<ThreadRequest> thread_request = shared.global.GetThread(true)->GetReq();
  auto* request = dynamic_cast<GHttpRequest*>(thread_request.get());
  refptr<GScope> variables = new GScope("var");
  request->PushScope(variables.get());
  int64_t bytes = 0;
  for (auto _ : state) {
    refptr<GDataBuffer> output = new GDataBuffer();
    request->SetCapture(output.get());
    UrlResource(*request, GStr("/public/rows.zml"), true, nullptr).Run();
    request->SetCapture(nullptr);
    bytes = output->GetLength();
  }
  request->PopScope();
  if (bytes < 5000) state.SkipWithError("the page wrote less than its table");
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PageRender)->Name("page_render")->Unit(benchmark::kMicrosecond);

}  // namespace
