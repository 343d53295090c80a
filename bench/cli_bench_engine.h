// What the benchmarks of whole GETs run on: a started engine of an instance
// as strovane-cli makes it, with a source ("pages", its "public" folder
// made) and a log directory of its own in a temporary directory, optionally
// a default context "main" on an SQLite file through unixODBC; requests are
// handed over in-process by a test host, one after another.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/cli/cli_engine.h"
#include "tests/fakes/ecb_test_host.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/scoped_registry.h"
#include "tests/fakes/temp_dir.h"

class CliBenchEngine {
 public:
  explicit CliBenchEngine(std::string instance) : instance_(std::move(instance)) {
    std::filesystem::create_directories(dir_ / "pages/public");
    std::filesystem::create_directories(dir_ / "logs");
  }

  TempDir& dir() { return dir_; }

  // The default context "main" on the SQLite file `database`, through the
  // data source `source`; before Start.
  void UseSqlite(const std::string& source, const std::string& database) {
    std::filesystem::create_directories(dir_ / "odbc");
    WriteOdbcConfiguration(dir_ / "odbc", "[" + source + "]\nDriver=SQLite3\nDatabase=" + database + "\n");
    setenv("ODBCSYSINI", (dir_ / "odbc").c_str(), 1);
    setenv("ODBCINI", (dir_ / "odbc/odbc.ini").c_str(), 1);
    contexts_ = "\"Default Context\"=\"main\"\n" + Key() + "\\Database Contexts\\main]\n\"database source\"=\"" +
                source + "\"\n";
  }

  void Start() {
    registry_ = std::make_unique<ScopedRegistry>(Key() + "]\n\"Source Directory\"=\"" + (dir_ / "pages") +
                                                 "\"\n\"Log Directory\"=\"" + (dir_ / "logs") + "\"\n" + Key() +
                                                 "\\Database Contexts]\n" + contexts_);
    engine_ = std::make_unique<CliEngine>(instance_, CliEngine::Role::kBeside);
    if (!engine_->Start(stderr)) Fail("the engine did not start");
  }

  // The body the client gets for the request of `host`.
  std::string Answer(EcbTestHost& host) {
    host.ForgetAnswer();
    engine_->Global().ProcessRequest(host.ecb());
    host.AwaitCompletions();
    return host.SentAnswer().body;
  }

  // A benchmark whose set-up fails cannot measure anything.
  [[noreturn]] static void Fail(const std::string& why) {
    fprintf(stderr, "%s\n", why.c_str());
    abort();
  }

 private:
  std::string Key() const {
    return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance_;
  }

  std::string instance_;
  TempDir dir_;
  std::string contexts_;
  std::unique_ptr<ScopedRegistry> registry_;
  std::unique_ptr<CliEngine> engine_;
};

// A request from loopback as ab asks it (HTTP/1.0: the body goes out whole
// at the end).
inline void AskAsAb(EcbTestHost& host) {
  host.SetVariable("REMOTE_ADDR", "127.0.0.1");
  host.SetVariable("SERVER_PROTOCOL", "HTTP/1.0");
}
