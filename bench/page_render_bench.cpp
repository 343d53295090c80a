// Rendering a cached page: bench/pages/rows.zml (a list of 100 rows built
// in the page, then written as a <table> with the default HTML quoting),
// run as a page included into the request (what a served page runs, without
// the scopes and input a served page sets up, which a "var" scope stands
// for), once per iteration, on one request whose output goes to a capture
// buffer. bench/page_peers.sh
// sets it beside PHP including bench/pages/rows.php.
#include <benchmark/benchmark.h>

#include "bench/page_bench_environment.h"

namespace {

void BM_PageRender(benchmark::State& state) {
  static PageBench bench(BENCH_PAGES_DIR, "rows.zml");
  const int64_t bytes = RenderEachIteration(state, bench, "/public/rows.zml");
  if (bytes < 5000) state.SkipWithError("the page wrote less than its table");
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PageRender)->Name("page_render")->Unit(benchmark::kMicrosecond);

}  // namespace
