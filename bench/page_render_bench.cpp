// Rendering a cached page: bench/pages/rows.zml (a list of 100 rows built
// in the page, then written as a <table> with the default HTML quoting),
// run as a page included into the request (what a served page runs, without
// the scopes and input a served page sets up, which a "var" scope stands
// for), once per iteration, on one request whose output goes to a capture
// buffer. bench/page_peers.sh
// sets it beside PHP including bench/pages/rows.php.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/page_bench_environment.h"
#include "engine/core/pagelayer/page_layer.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request/request_layer.h"
#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/funcs/library/function_library.h"
#include "engine/pages/layer/pages_layer.h"
#include "engine/pages/serving/url_resource.h"
#include "engine/pages/tags/install_tags.h"
#include "engine/values/scopes/gscope.h"

namespace {

// The page as /public/rows.zml of the source directory.
void CopyPage(const std::string& source) {
  std::filesystem::create_directories(source + "/public");
  std::filesystem::copy_file(std::string(BENCH_PAGES_DIR) + "/rows.zml", source + "/public/rows.zml");
}

struct Shared {
  Shared() {
    InstallFunctionLibrary();
    InstallTags();
    InstallPagesLayer();
    InstallRequestLayer();
    CopyPage(environment.source());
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
