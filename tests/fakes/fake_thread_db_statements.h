// The engine threads' database statements as a per-thread object sees them
// (ThreadDBStatements), set and read by the test, and a guard that installs
// it for every thread.
//
//   FakeThreadDBStatements statements;
//   ScopedThreadDBStatements use(statements);
//   statements.active = {GStr("SELECT 1")};   // what a request boundary finds
//   thread->GC();                             // statements.cancels counts it
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "engine/core/thread/thread_db_statements.h"
#include "tests/fakes/scoped_install.h"

class FakeThreadDBStatements : public ThreadDBStatements {
 public:
  void CancelActive(GThread& thread) override {
    ++cancels;
    if (on_cancel) on_cancel(thread);
  }
  std::vector<GStr> ActiveSQLTexts(GThread&) override { return active; }

  std::atomic<int> cancels{0};
  // Runs at each cancel, on the cancelling thread.
  std::function<void(GThread&)> on_cancel;
  std::vector<GStr> active;
};

using ScopedThreadDBStatements = ScopedInstall<ThreadDBStatements, InstallThreadDBStatements>;
