/*
 * Holds one process-wide pointer to the installed view and falls back to an empty view, so callers
 * always get a usable reference.
 */
#include "engine/core/thread/thread_db_statements.h"

#include <atomic>

namespace {

// An engine without a database layer.
class NoStatements final : public ThreadDBStatements {
 public:
  void CancelActive(GThread&) override {}
  std::vector<GStr> ActiveSQLTexts(GThread&) override { return {}; }
};

NoStatements no_statements;
std::atomic<ThreadDBStatements*> installed{nullptr};

}  // namespace

ThreadDBStatements& DBStatementsOfThreads() {
  // Pairs with the release store below: a thread that sees the pointer also sees the finished
  // object.
  ThreadDBStatements* statements = installed.load(std::memory_order_acquire);
  return statements ? *statements : no_statements;
}

void InstallThreadDBStatements(ThreadDBStatements* statements) {
  installed.store(statements, std::memory_order_release);
}
