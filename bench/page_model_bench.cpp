// Running a page model: GetVariant and Run of a prepared page of 1,000
// parts (500 texts with references between 500 ztags), per run, on 1 and 8
// threads sharing the model. Each thread has its own request; output goes
// to a capture buffer.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>

#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request/request_layer.h"
#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/engine_cache.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/tags/install_tags.h"
#include "engine/values/scopes/gscope.h"
#include "platform/threads/clock.h"

namespace {

class BenchGlobal : public GGlobal {
 public:
  GStr GetLogDirectory() override { return GStr(); }
  int32_t GetTraceOptions() override { return 0; }
};

// A source directory holding the page, and the cache it is found in.
class BenchEnvironment : public CacheEnvironment {
 public:
  BenchEnvironment() {
    char pattern[] = "/tmp/kestro-page-bench-XXXXXX";
    source_ = mkdtemp(pattern);
    std::string text;
    for (int i = 0; i < 500; ++i) text += "<li>$x and ${y + 1}</li>\n<ztag>cell $[x] end</ztag>";
    std::ofstream(source_ + "/page.zml") << text;
  }
  ~BenchEnvironment() override {
    std::remove((source_ + "/page.zml").c_str());
    std::remove(source_.c_str());
  }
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
    InstallTags();
    InstallRequestLayer();
    InstallCacheEnvironment(&environment);
    model = GPageModel::Find(GStr("/page.zml"), nullptr);
  }
  BenchGlobal global;
  BenchEnvironment environment;
  refptr<GPageModel> model;
};

void BM_PageModelRun(benchmark::State& state) {
  static Shared shared;
  refptr<ThreadRequest> thread_request = shared.global.GetThread(true)->GetReq();
  auto* request = dynamic_cast<GHttpRequest*>(thread_request.get());
  refptr<GScope> variables = new GScope("var");
  ZenItem x("a <value>");
  ZenItem y(41.0, 0);
  variables->SetVariable("x", &x, false);
  variables->SetVariable("y", &y, false);
  request->PushScope(variables.get());
  int64_t bytes = 0;
  for (auto _ : state) {
    refptr<GDataBuffer> output = new GDataBuffer();
    request->SetCapture(output.get());
    shared.model->Run(*request, false);
    request->SetCapture(nullptr);
    bytes = output->GetLength();
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
  request->PopScope();
}
BENCHMARK(BM_PageModelRun)->Unit(benchmark::kMicrosecond)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
