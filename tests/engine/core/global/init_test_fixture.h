// Start-up of a real application object: the instance "t" in a registry
// store of the test's own, a log directory in the test's directory, and the
// database and object-cache seams filled with fakes the test configures.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/global/gglobal.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/foundation/sync/gmutex.h"
#include "platform/threads/thread_id.h"
#include "tests/engine/core/global/global_test_fixture.h"
#include "tests/fakes/fake_database.h"
#include "tests/fakes/fake_object_cache.h"
#include "tests/fakes/logged_test_environment.h"
#include "tests/fakes/scoped_registry.h"

// Holds the global mutex on a thread of the engine inside a trace scope
// until it is let go.
class MutexHolder {
 public:
  explicit MutexHolder(GGlobal& global) : thread_([this, &global] {
      id_ = platform::CurrentThreadId();
      GTraceModule scope(global.GetThread(true)->GetTracer(), "Holder::Work", "order=%d", 42);
      GMutex::GLock lock(global.GetMutex(), 1000);
      held_.count_down();
      while (!release_) std::this_thread::yield();
    }) {
    held_.wait();
  }
  ~MutexHolder() {
    release_ = true;
    thread_.join();
  }
  unsigned long id() const { return id_; }

 private:
  std::latch held_{1};
  std::atomic<bool> release_{false};
  unsigned long id_ = 0;
  std::thread thread_;
};

// Owns an application object as a host does: Shutdown before it goes, so
// that the background thread never meets a subclass being destroyed.
struct ShutDownFirst {
  void operator()(GGlobal* global) const {
    global->Shutdown();
    delete global;
  }
};
using HostedGlobal = std::unique_ptr<GGlobal, ShutDownFirst>;

class InitTest : public ::testing::Test, protected LoggedTestEnvironment {
 protected:
  static constexpr char kInstanceKey[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\t]\n";
  static constexpr char kContextsKey[] =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\t\\Database Contexts]\n";

  InitTest() { std::filesystem::create_directory(log_dir()); }

  // The instance's values (.reg lines) besides its log directory, and those
  // of its "Database Contexts" key.
  void Configure(const std::string& values, const std::string& contexts = std::string()) {
    registry_.reset();
    registry_ = std::make_unique<ScopedRegistry>(std::string(kInstanceKey) + "\"Log Directory\"=\"" +
                                                 log_dir().string() + "\"\n" + values + kContextsKey + contexts);
  }
  // The application object of "t", started; `hosted` as the engine proper.
  GGlobal& Start(bool hosted = false) {
    if (!registry_) Configure("");
    global_.reset();  // one application object at a time
    global_.reset(new GGlobal(hosted, "t"));
    started_ = global_->Init();
    return *global_;
  }
  std::filesystem::path log_dir() const { return dir_ / "logs"; }
  std::string EngineLog() const { return ReadFile(log_dir() / "error_2026-12.log"); }
  FakeCache& cache() { return *objects_.cache; }

  FakeDatabase database_;
  ScopedDatabase use_database_{database_};
  FakeObjectCache objects_;
  ScopedObjectCache use_objects_{objects_};
  std::unique_ptr<ScopedRegistry> registry_;
  HostedGlobal global_;
  bool started_ = false;
};
