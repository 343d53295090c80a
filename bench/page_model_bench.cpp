// Running a page model: GetVariant and Run of a prepared page of 1,000
// parts (500 texts with references between 500 ztags), per run, on 1 and 8
// threads sharing the model. Each thread has its own request; output goes
// to a capture buffer.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench/page_bench_environment.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request/request_layer.h"
#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/tags/install_tags.h"
#include "engine/values/scopes/gscope.h"

namespace {

// The page: 500 texts with references between 500 ztags.
void WritePage(const std::string& source) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "<li>$x and ${y + 1}</li>\n<ztag>cell $[x] end</ztag>";
  std::ofstream(source + "/page.zml") << text;
}

struct Shared {
  Shared() {
    InstallTags();
    InstallRequestLayer();
    WritePage(environment.source());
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
