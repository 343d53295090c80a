// The record functions as a page calls them: 100 calls of db_update_record
// (a changed name, the version checked and moved on, each call committed)
// or of db_create_record (a row whose key the database fills, committed)
// per page, the page a whole GET of a started engine on a SQLite database
// through unixODBC (cpu time per page of 100 calls).
//
// bench/db_record_funcs_peers.sh sets it beside PHP 8.2 with PDO SQLite
// running the same statements, prepared, in a transaction per call.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/cli_bench_engine.h"
#include "platform/process/process_run.h"

namespace {

CliBenchEngine& Engine() {
  static CliBenchEngine engine("dbrecordbench");
  static const bool started = [] {
    TempDir& dir = engine.dir();
    dir.Write("pages/public/update.zml",
               "<zrepeat count=\"100\">${db_update_record(\"people\", {\"id\" => 1, \"name\" => \"N\" + (string)iter}, "
               "{\"commit\" => true})}</zrepeat>");
    dir.Write("pages/public/create.zml",
               "<zrepeat count=\"100\">${db_create_record(\"auto\", {\"label\" => \"L\" + (string)iter}, "
               "{\"commit\" => true})}</zrepeat>");
    const std::string database = dir / "records.db";
    const platform::ProcessResult made = platform::RunProcess(
        {"/usr/bin/python3", "-c",
         "import sqlite3, sys\n"
         "c = sqlite3.connect(sys.argv[1])\n"
         "c.execute('create table people (id integer not null primary key, name varchar(40), _ver integer)')\n"
         "c.execute(\"insert into people values (1, 'Ann', 1)\")\n"
         "c.execute('create table auto (id integer primary key, label varchar(20))')\n"
         "c.commit()\n",
         database},
        60000);
    if (made.exit_code != 0) CliBenchEngine::Fail("the database was not made: " + made.output);
    engine.UseSqlite("records", database);
    engine.Start();
    return true;
  }();
  (void)started;
  return engine;
}

// Pages of 100 calls of one function; the first page must answer "true"
// for every call.
void RunPage(benchmark::State& state, const char* path) {
  EcbTestHost host("GET", path);
  AskAsAb(host);
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "true";
  const std::string first = Engine().Answer(host);
  if (first != expected) {
    state.SkipWithError(("the page did not save every call: " + first.substr(0, 400)).c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Engine().Answer(host));
  state.SetItemsProcessed(state.iterations() * 100);
}

void BM_UpdateRecord100(benchmark::State& state) { RunPage(state, "/public/update.zml"); }
BENCHMARK(BM_UpdateRecord100)->Name("db_update_record_100")->Unit(benchmark::kMicrosecond);

void BM_CreateRecord100(benchmark::State& state) { RunPage(state, "/public/create.zml"); }
BENCHMARK(BM_CreateRecord100)->Name("db_create_record_100")->Unit(benchmark::kMicrosecond);

}  // namespace
