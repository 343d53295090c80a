// Rendering a database page: bench/pages/items.zml lists 100 rows of a
// 1000-row SQLite table (names holding "<" and "&", quoted for HTML) with
// zsql, as a whole GET of a started engine: the engine of an instance as
// strovane-cli makes it, its default context on the table through unixODBC,
// the request handed over in-process by a test host, once per iteration.
// bench/db_page_peers.sh sets it beside PHP 8.2 rendering
// bench/pages/items.php with PDO SQLite.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/cli/cli_engine.h"
#include "platform/process/process_run.h"
#include "tests/fakes/ecb_test_host.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/scoped_registry.h"
#include "tests/fakes/temp_dir.h"

namespace {

constexpr char kInstance[] = "dbpagebench";

class DbPageEngine {
 public:
  DbPageEngine() {
    std::filesystem::create_directories(dir_ / "pages/public");
    std::filesystem::create_directories(dir_ / "logs");
    std::filesystem::create_directories(dir_ / "odbc");
    std::filesystem::copy_file(std::string(BENCH_PAGES_DIR) + "/items.zml", dir_ / "pages/public/items.zml");
    const std::string database = dir_ / "items.db";
    const platform::ProcessResult made =
        platform::RunProcess({"/usr/bin/python3", std::string(BENCH_PAGES_DIR) + "/make_items_db.py", database}, 60000);
    if (made.exit_code != 0) Fail("the database was not made: " + made.output);
    WriteOdbcConfiguration(dir_ / "odbc", "[items]\nDriver=SQLite3\nDatabase=" + database + "\n");
    setenv("ODBCSYSINI", (dir_ / "odbc").c_str(), 1);
    setenv("ODBCINI", (dir_ / "odbc/odbc.ini").c_str(), 1);
    const std::string key = std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\") + kInstance;
    registry_ = std::make_unique<ScopedRegistry>(
        key + "]\n\"Source Directory\"=\"" + (dir_ / "pages") + "\"\n\"Log Directory\"=\"" + (dir_ / "logs") +
        "\"\n" + key + "\\Database Contexts]\n\"Default Context\"=\"main\"\n" + key +
        "\\Database Contexts\\main]\n\"database source\"=\"items\"\n");
    engine_ = std::make_unique<CliEngine>(kInstance, CliEngine::Role::kBeside);
    if (!engine_->Start(stderr)) Fail("the engine did not start");
  }
  GGlobal& global() { return engine_->Global(); }

 private:
  [[noreturn]] static void Fail(const std::string& why) {
    fprintf(stderr, "%s\n", why.c_str());
    abort();
  }

  TempDir dir_;
  std::unique_ptr<ScopedRegistry> registry_;
  std::unique_ptr<CliEngine> engine_;
};

// The page as the client gets it, through `host`, one request after another.
std::string Render(GGlobal& global, EcbTestHost& host) {
  host.ForgetAnswer();
  global.ProcessRequest(host.ecb());
  host.AwaitCompletions();
  return host.SentAnswer().body;
}

void BM_DbPageRender(benchmark::State& state) {
  static DbPageEngine engine;
  EcbTestHost host("GET", "/public/items.zml");
  host.SetVariable("REMOTE_ADDR", "127.0.0.1");
  // As ab asks: the body goes out whole at the end.
  host.SetVariable("SERVER_PROTOCOL", "HTTP/1.0");
  const std::string first = Render(engine.global(), host);
  if (first.find("<tr><td>100</td><td>Item &lt;100&gt; &amp; co</td></tr>") == std::string::npos ||
      first.find("<td>101</td>") != std::string::npos) {
    state.SkipWithError(("the page is not the 100-row table: " + first.substr(0, 400)).c_str());
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) bytes = Render(engine.global(), host).size();
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DbPageRender)->Name("db_page_render")->Unit(benchmark::kMicrosecond);

}  // namespace
