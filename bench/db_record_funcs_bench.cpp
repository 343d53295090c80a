// The record functions as a page calls them: 100 calls of db_update_record
// (a changed name, the version checked and moved on, each call committed)
// or of db_create_record (a row whose key the database fills, committed)
// per page, the page a whole GET of a started engine on a SQLite database
// through unixODBC (cpu time per page of 100 calls).
//
// bench/db_record_funcs_peers.sh sets it beside PHP 8.2 with PDO SQLite
// running the same statements, prepared, in a transaction per call.
#include <benchmark/benchmark.h>
#include <stdlib.h>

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

constexpr char kInstance[] = "dbrecordbench";

class RecordEngine {
 public:
  RecordEngine() {
    std::filesystem::create_directories(dir_ / "pages/public");
    std::filesystem::create_directories(dir_ / "logs");
    std::filesystem::create_directories(dir_ / "odbc");
    dir_.Write("pages/public/update.zml",
               "<zrepeat count=\"100\">${db_update_record(\"people\", {\"id\" => 1, \"name\" => \"N\" + (string)iter}, "
               "{\"commit\" => true})}</zrepeat>");
    dir_.Write("pages/public/create.zml",
               "<zrepeat count=\"100\">${db_create_record(\"auto\", {\"label\" => \"L\" + (string)iter}, "
               "{\"commit\" => true})}</zrepeat>");
    const std::string database = dir_ / "records.db";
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
    if (made.exit_code != 0) Fail("the database was not made: " + made.output);
    WriteOdbcConfiguration(dir_ / "odbc", "[records]\nDriver=SQLite3\nDatabase=" + database + "\n");
    setenv("ODBCSYSINI", (dir_ / "odbc").c_str(), 1);
    setenv("ODBCINI", (dir_ / "odbc/odbc.ini").c_str(), 1);
    const std::string key = std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\") + kInstance;
    registry_ = std::make_unique<ScopedRegistry>(
        key + "]\n\"Source Directory\"=\"" + (dir_ / "pages") + "\"\n\"Log Directory\"=\"" + (dir_ / "logs") +
        "\"\n" + key + "\\Database Contexts]\n\"Default Context\"=\"main\"\n" + key +
        "\\Database Contexts\\main]\n\"database source\"=\"records\"\n");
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

RecordEngine& Engine() {
  static RecordEngine engine;
  return engine;
}

std::string Render(GGlobal& global, EcbTestHost& host) {
  host.ForgetAnswer();
  global.ProcessRequest(host.ecb());
  host.AwaitCompletions();
  return host.SentAnswer().body;
}

// Pages of 100 calls of one function; the first page must answer "true"
// for every call.
void RunPage(benchmark::State& state, const char* path) {
  EcbTestHost host("GET", path);
  host.SetVariable("REMOTE_ADDR", "127.0.0.1");
  host.SetVariable("SERVER_PROTOCOL", "HTTP/1.0");
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "true";
  const std::string first = Render(Engine().global(), host);
  if (first != expected) {
    state.SkipWithError(("the page did not save every call: " + first.substr(0, 400)).c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Render(Engine().global(), host));
  state.SetItemsProcessed(state.iterations() * 100);
}

void BM_UpdateRecord100(benchmark::State& state) { RunPage(state, "/public/update.zml"); }
BENCHMARK(BM_UpdateRecord100)->Name("db_update_record_100")->Unit(benchmark::kMicrosecond);

void BM_CreateRecord100(benchmark::State& state) { RunPage(state, "/public/create.zml"); }
BENCHMARK(BM_CreateRecord100)->Name("db_create_record_100")->Unit(benchmark::kMicrosecond);

}  // namespace
