// The engine served by mod_strovane in a real Apache httpd, against curl and
// raw clients on 127.0.0.1: its own pages (the index redirect, "not found"
// pages) as browsers and uploads meet them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/httpd/module/engine_instance.h"
#include "tests/engine/httpd/module/http_exchange.h"
#include "tests/fakes/apache_server.h"
#include "tests/fakes/http_body_decoding.h"
#include "tests/fakes/temp_dir.h"

namespace {

class ApacheEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    instance_ = new EngineInstance(*dir_);
    ApacheServer::Options options;
    options.module = KESTRO_ENGINE_MODULE;
    options.instance = instance_->name();
    options.environment = instance_->environment();
    server_ = new ApacheServer(dir_->path(), options);
    started_ = server_->Start();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete instance_;
    delete dir_;
  }
  void SetUp() override { ASSERT_TRUE(started_) << server_->problem(); }

  static std::string Url(const std::string& path) { return server_->Url(path); }
  static int Port() { return server_->port(); }

  static TempDir* dir_;
  static EngineInstance* instance_;
  static ApacheServer* server_;
  static bool started_;
};

TempDir* ApacheEngineTest::dir_ = nullptr;
EngineInstance* ApacheEngineTest::instance_ = nullptr;
ApacheServer* ApacheEngineTest::server_ = nullptr;
bool ApacheEngineTest::started_ = false;

TEST_F(ApacheEngineTest, Probe) {
  for (const char* path : {"/app", "/app/", "/app/missing.zml", "/app/sysinfo/threads"}) {
    const ProgramRun run = Curl({"-D-", Url(path)});
    std::cout << "==== " << path << "\n" << run.out << "\n";
  }
  std::cout << "==== compressed\n" << Curl({"-D-", "-H", "Accept-Encoding: gzip", "-o", "/dev/null", Url("/app/missing.zml")}).out;
  std::cout << "==== http1.0\n" << Curl({"-D-", "--http1.0", Url("/app/missing.zml")}).out;
  std::cout << "==== error log\n" << server_->ErrorLog() << "\n==== engine log\n" << instance_->ErrorLog();
}

}  // namespace
