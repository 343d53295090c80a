// One Apache httpd serving the engine through mod_strovane for a whole test
// suite, on an engine instance of its own in a temporary directory, and
// strovane-cli requests on further instances beside it (one instance name
// would make the two engines hand over).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/httpd/module/engine_instance.h"
#include "tests/engine/httpd/module/http_exchange.h"
#include "tests/fakes/apache_server.h"
#include "tests/fakes/temp_dir.h"

class ApacheEngineSuite : public ::testing::Test {
 protected:
  // What an instance needs in its directories before it serves.
  using Prepare = std::function<void(EngineInstance&)>;

  static void StartServer(int threads, const Prepare& prepare = {}) {
    dir_ = new TempDir();
    instance_ = new EngineInstance(*dir_);
    if (prepare) prepare(*instance_);
    server_ = new ApacheServer(dir_->path(), instance_->ServerOptions(threads));
    started_ = server_->Start();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete instance_;
    delete dir_;
  }
  void SetUp() override { ASSERT_TRUE(started_) << server_->problem(); }

  // `cli` request with `arguments` (options, then the path) on an instance
  // of its own.
  static Answer RunCliRequest(const char* cli, const std::vector<std::string>& arguments,
                              const Prepare& prepare = {}) {
    EngineInstance instance(*dir_);
    if (prepare) prepare(instance);
    std::vector<std::string> command = {"env"};
    command.insert(command.end(), instance.environment().begin(), instance.environment().end());
    command.insert(command.end(), {cli, "--instance", instance.name(), "request"});
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProgramRun run = RunProgram(command);
    EXPECT_EQ(run.status, 0) << run.out;
    Answer answer = SplitAnswer(run.out);
    // A run over the first flush's 100 ms goes out chunked, as to any client.
    if (answer.Header("Transfer-Encoding") == "chunked") answer.body = Dechunked(answer.body);
    return answer;
  }

  static inline TempDir* dir_ = nullptr;
  static inline EngineInstance* instance_ = nullptr;
  static inline ApacheServer* server_ = nullptr;
  static inline bool started_ = false;
};
