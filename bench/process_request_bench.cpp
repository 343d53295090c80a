// What a whole request costs on the engine's main road: a GET through
// GGlobal::ProcessRequest (headers, session set-up, error list, admission,
// the action, completion with its request-log line) answered by an action
// that writes a short page; from 1 thread and from 8 at once, each thread
// with a host of its own.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/background/background_thread.h"
#include "engine/core/background/handover.h"
#include "engine/core/global/background_worker.h"
#include "engine/core/global/gaction.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/global/request_factory.h"
#include "engine/core/global/session_manager_factory.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request/request_layer.h"
#include "tests/fakes/ecb_test_host.h"
#include "tests/fakes/fake_database.h"
#include "tests/fakes/fake_object_cache.h"
#include "tests/fakes/logged_test_environment.h"
#include "tests/fakes/scoped_registry.h"

namespace {

class PageAction : public GAction {
 public:
  bool RunAction(ThreadRequest& thread_request, const GStr&) override {
    auto& request = static_cast<GHttpRequest&>(thread_request);
    request.HttpOK("200 OK");
    request.WriteString("<html><body>hello</body></html>");
    return true;
  }
  void ViewSysinfo(ThreadRequest&, const GStr&) override {}
};

class BenchGlobal : public GGlobal {
 public:
  BenchGlobal() : GGlobal(false, "t") {}
  // The background thread calls virtual members: it ends first.
  ~BenchGlobal() override {
    if (BackgroundWorker* background = GetBackgroundThread(false)) background->Stop();
  }

 protected:
  GAction* CreateAction() override { return new PageAction(); }
};

// The started application "t" with its background thread, on fakes of the
// database and the object cache.
class BenchEngine : public LoggedTestEnvironment {
 public:
  BenchEngine() {
    std::filesystem::create_directory(dir_ / "logs");
    registry_ = std::make_unique<ScopedRegistry>(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\t]\n\"Log Directory\"=\"" + (dir_ / "logs") +
        "\"\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\t\\Database Contexts]\n");
    HandOver::SetScope("bench" + std::to_string(getpid()));
    InstallBackgroundThread();
    InstallRequestLayer();
    global_ = std::make_unique<BenchGlobal>();
    if (!global_->Init()) {
      fprintf(stderr, "the engine did not start: %s\n", global_->GetHaltText().c_str());
      abort();
    }
  }
  ~BenchEngine() {
    global_.reset();
    InstallRequestFactory(nullptr);
    InstallSessionManagerFactory(nullptr);
    InstallBackgroundWorkerFactory(nullptr);
  }
  GGlobal& global() { return *global_; }

 private:
  FakeDatabase database_;
  ScopedDatabase use_database_{database_};
  FakeObjectCache objects_;
  ScopedObjectCache use_objects_{objects_};
  std::unique_ptr<ScopedRegistry> registry_;
  std::unique_ptr<GGlobal> global_;
};

std::unique_ptr<BenchEngine> engine;

void StartEngine(const benchmark::State&) { engine = std::make_unique<BenchEngine>(); }
void StopEngine(const benchmark::State&) { engine.reset(); }

void BM_ProcessRequestGet(benchmark::State& state) {
  EcbTestHost host("GET", "/shop/basket.zml", "item=42");
  host.SetVariable("REMOTE_ADDR", "10.1.1." + std::to_string(state.thread_index() + 1));
  host.SetVariable("SERVER_PROTOCOL", "HTTP/1.1");
  host.SetVariable("URL", "/app");
  host.SetHeaders("Host: example.org\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\nAccept: text/html\r\n"
                  "Accept-Language: de-DE,de;q=0.9\r\nConnection: keep-alive\r\n");
  GGlobal& global = engine->global();
  for (auto _ : state) {
    benchmark::DoNotOptimize(global.ProcessRequest(host.ecb()));
    host.AwaitCompletions();
  }
}
BENCHMARK(BM_ProcessRequestGet)
    ->Setup(StartEngine)
    ->Teardown(StopEngine)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
