// Rendering database pages as whole GETs of a started engine: the engine of
// an instance as strovane-cli makes it, its default context on a 1000-row
// SQLite table through unixODBC, the request handed over in-process by a
// test host, once per iteration.
// - db_page_render: bench/pages/items.zml lists 100 rows (names holding "<"
//   and "&", quoted for HTML) with zsql;
// - catalog_page_render: bench/pages/catalog.zml, the shape of a typical
//   application page: an included header and footer, and per row of the
//   100 a condition and a procedure call writing the row.
// bench/db_page_peers.sh sets them beside PHP 8.2 rendering
// bench/pages/items.php and catalog.php with PDO SQLite.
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
    for (const char* page : {"items.zml", "catalog.zml", "catalog_header.zml", "catalog_footer.zml"}) {
      const std::string name(page);
      std::filesystem::copy_file(std::string(BENCH_PAGES_DIR) + "/" + name, dir / ("pages/public/" + name));
    }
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

// Renders `path` per iteration once its first answer holds `last_row` and
// not `beyond`.
void RenderPage(benchmark::State& state, const char* path, const char* last_row, const char* beyond) {
  EcbTestHost host("GET", path);
  AskAsAb(host);
  const std::string first = Engine().Answer(host);
  if (first.find(last_row) == std::string::npos || first.find(beyond) != std::string::npos) {
    state.SkipWithError(("the page is not the 100-row table: " + first.substr(0, 400)).c_str());
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) bytes = Engine().Answer(host).size();
  state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_DbPageRender(benchmark::State& state) {
  RenderPage(state, "/public/items.zml", "<tr><td>100</td><td>Item &lt;100&gt; &amp; co</td></tr>", "<td>101</td>");
}
BENCHMARK(BM_DbPageRender)->Name("db_page_render")->Unit(benchmark::kMicrosecond);

void BM_CatalogPageRender(benchmark::State& state) {
  RenderPage(state, "/public/catalog.zml",
             "<tr class=\"third\"><td>99</td><td>Item &lt;99&gt; &amp; co</td></tr>\n"
             "<tr class=\"plain\"><td>100</td><td>Item &lt;100&gt; &amp; co</td></tr>\n</table>\n"
             "<p>100 items shown.</p></body></html>",
             "<td>101</td>");
}
BENCHMARK(BM_CatalogPageRender)->Name("catalog_page_render")->Unit(benchmark::kMicrosecond);

}  // namespace
