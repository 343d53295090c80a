// A stand-in for the engine thread a statement belongs to (DBThread), and a
// guard that makes it every thread's for one test.
//
//   FakeDBThread thread;
//   ScopedDBThread use(thread);          // CurrentDBThread() is now `thread`
//   thread.SetParam("deadlock_mode", "2");
//   thread.request_gone = true;          // the client went away
//   thread.CancelIfRequestGone();        // what the background pass does
//
// Header only: it needs the database layer, which the shared test support
// library does not link.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/db/statement/db_statement_list.h"
#include "engine/db/statement/db_thread.h"

class FakeDBThread : public DBThread {
 public:
  void SetParam(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> hold(lock_);
    params_[name] = value;
  }

  GStr GetParam(const char* name) override {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = params_.find(name);
    return found == params_.end() ? GStr() : GStr(found->second.c_str());
  }
  bool IsRequestGone() override {
    ++gone_asked;
    if (clock) {
      std::lock_guard<std::mutex> hold(lock_);
      asked_at_ms.push_back(clock());
    }
    return request_gone.load();
  }
  void AddDBWaitTime(double milliseconds) override {
    std::lock_guard<std::mutex> hold(lock_);
    db_wait_ms += milliseconds;
  }
  int32_t GetTransactionQueryTimeout() override { return transaction_query_timeout; }
  void RegisterDBStatement(GDBStmt& stmt) override { statements.Register(stmt); }
  void UnregisterDBStatement(GDBStmt& stmt) override { statements.Unregister(stmt); }
  GStr GetLocation() override { return GStr("/orders/list.zml:12"); }
  GStr GetRequestStart() override { return GStr("2026-03-01 12:00:00.250"); }

  // The background pass's part for this thread: its statements are
  // cancelled once its request is no longer wanted.
  void CancelIfRequestGone() {
    if (!request_gone.load()) return;
    statements.CancelAll([this](const GStr& line) {
      std::lock_guard<std::mutex> hold(lock_);
      owner_trace.push_back(line.str());
    });
  }

  double WaitMs() {
    std::lock_guard<std::mutex> hold(lock_);
    return db_wait_ms;
  }

  std::atomic<bool> request_gone{false};
  std::atomic<int> gone_asked{0};
  // When set, the time of each question goes to `asked_at_ms`.
  std::function<double()> clock;
  std::vector<double> asked_at_ms;
  int32_t transaction_query_timeout = -1;
  DBStatementList statements;
  std::vector<std::string> owner_trace;

 private:
  std::mutex lock_;
  std::map<std::string, std::string> params_;
  double db_wait_ms = 0;
};

// Installs `thread` for every thread while it lives.
class ScopedDBThread {
 public:
  explicit ScopedDBThread(FakeDBThread& thread) {
    Installed().store(&thread);
    InstallDBThreadLookup([]() -> DBThread* { return Installed().load(); });
  }
  ~ScopedDBThread() {
    InstallDBThreadLookup(nullptr);
    Installed().store(nullptr);
  }
  ScopedDBThread(const ScopedDBThread&) = delete;
  ScopedDBThread& operator=(const ScopedDBThread&) = delete;

 private:
  static std::atomic<FakeDBThread*>& Installed() {
    static std::atomic<FakeDBThread*> installed{nullptr};
    return installed;
  }
};
