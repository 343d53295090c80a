/*
 * Finds the calling thread's DBThread through an installed lookup, and falls back to one shared
 * object that serves no request. That object answers the pure methods with neutral values and
 * inherits the base class defaults for transactions, dirty marks and dependencies, which do
 * nothing, find nothing or, for BeginTransaction, raise.
 */
#include "engine/db/statement/db_thread.h"

#include <atomic>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/application_hooks.h"

namespace {

// Code that serves no request: background work, start-up, tools.
class ThreadWithoutRequest final : public DBThread {
 public:
  GStr GetParam(const char* name) override {
    GStr value;
    if (ApplicationHooks* application = Application()) application->GetParameter(name, value);
    return value;
  }
  bool IsRequestGone() override { return false; }
  void AddDBWaitTime(double) override {}
  int32_t GetTransactionQueryTimeout() override { return -1; }
  void RegisterDBStatement(GDBStmt&) override {}
  void UnregisterDBStatement(GDBStmt&) override {}
  GStr GetLocation() override { return GStr(); }
  GStr GetRequestStart() override { return GStr(); }
};

std::atomic<DBThreadLookup> installed_lookup{nullptr};

}  // namespace

DBStmtTransaction* DBThread::FindTransaction(const GStr&) { return nullptr; }

// A reference must be returned and there is no transaction to refer to, so this raises, naming the
// context in the error.
DBStmtTransaction& DBThread::BeginTransaction(const GStr& context, const char*, bool) {
  refptr<GErrMsg> error = new GErrMsg('D', 15);
  error->SetAttr("context", context.c_str());
  throw new GFatalExc(error);
}

void DBThread::EndTransaction(DBStmtTransaction&) {}

void DBThread::SetDirty(const char*) {}

void DBThread::HandleSQLDependencies(const GStr&, int32_t) {}

bool DBThread::IsGeneratingCacheable() { return false; }

void DBThread::DependOnTable(const GStr&) {}

DBThread& CurrentDBThread() {
  // Shared by all threads without an object of their own, so it must stay free of state.
  static ThreadWithoutRequest without_request;
  const DBThreadLookup lookup = installed_lookup.load(std::memory_order_acquire);
  DBThread* thread = lookup ? lookup() : nullptr;
  return thread ? *thread : without_request;
}

void InstallDBThreadLookup(DBThreadLookup lookup) { installed_lookup.store(lookup, std::memory_order_release); }
