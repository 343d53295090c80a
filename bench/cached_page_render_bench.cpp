// A page whose 200-row table is kept by zcache (bench/pages/cached_rows.zml):
// after the first run every run is a hit that sends the kept table. Run as
// an included page on a request per thread whose output goes to a capture
// buffer, on 1 and 8 threads at once (the hits of one key take turns on the
// entry's mutex). bench/cached_page_peers.sh sets it beside PHP rendering
// the same table (bench/pages/cached_rows.php).
#include <benchmark/benchmark.h>

#include "bench/page_bench_environment.h"

namespace {

constexpr int64_t kTableBytes = 10000;

void BM_CachedPageRender(benchmark::State& state) {
  static PageBench bench(BENCH_PAGES_DIR, "cached_rows.zml");
  const int64_t bytes = RenderEachIteration(state, bench, "/public/cached_rows.zml");
  if (bytes < kTableBytes) state.SkipWithError("the page wrote less than its table");
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CachedPageRender)->Name("cached_page_render")->Unit(benchmark::kMicrosecond)->Threads(1)->Threads(8);

}  // namespace
