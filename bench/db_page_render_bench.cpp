// Rendering a database page: bench/pages/items.zml lists 100 rows of a
// 1000-row SQLite table (names holding "<" and "&", quoted for HTML) with
// zsql, as a whole GET of a started engine: the engine of an instance as
// strovane-cli makes it, its default context on the table through unixODBC,
// the request handed over in-process by a test host, once per iteration.
// bench/db_page_peers.sh sets it beside PHP 8.2 rendering
// bench/pages/items.php with PDO SQLite.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/cli_bench_engine.h"
#include "platform/process/process_run.h"

namespace {

CliBenchEngine& Engine() {
  static CliBenchEngine engine("dbpagebench");
  static const bool started = [] {
    TempDir& dir = engine.dir();
    std::filesystem::copy_file(std::string(BENCH_PAGES_DIR) + "/items.zml", dir / "pages/public/items.zml");
    const std::string database = dir / "items.db";
    const platform::ProcessResult made =
        platform::RunProcess({"/usr/bin/python3", std::string(BENCH_PAGES_DIR) + "/make_items_db.py", database}, 60000);
    if (made.exit_code != 0) CliBenchEngine::Fail("the database was not made: " + made.output);
    engine.UseSqlite("items", database);
    engine.Start();
    return true;
  }();
  (void)started;
  return engine;
}

void BM_DbPageRender(benchmark::State& state) {
  EcbTestHost host("GET", "/public/items.zml");
  AskAsAb(host);
  const std::string first = Engine().Answer(host);
  if (first.find("<tr><td>100</td><td>Item &lt;100&gt; &amp; co</td></tr>") == std::string::npos ||
      first.find("<td>101</td>") != std::string::npos) {
    state.SkipWithError(("the page is not the 100-row table: " + first.substr(0, 400)).c_str());
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) bytes = Engine().Answer(host).size();
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DbPageRender)->Name("db_page_render")->Unit(benchmark::kMicrosecond);

}  // namespace
