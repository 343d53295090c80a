// GThreadDBSide: an engine thread (GThread) as its statements see it.
//
// A statement made on an engine thread reads the parameters of the thread's
// request, asks whether the request is still wanted, books its waits to the
// thread and registers here when it cannot run asynchronously. The thread
// sees its registered statements through the core's ThreadDBStatements
// view: its collection (GThread::GC, on the background thread) cancels them
// when the request's work is to be cancelled, and a request boundary
// (GThread::SetReq) reports the ones still registered. Statements of the
// transaction form run in the transactions of the thread's stack: those the
// database layer makes, which statements see as DBStmtTransaction.
//
// One side per OS thread, made on the thread's first statement and ended
// with the thread; a registry finds it from its GThread for that view.
// Install both directions at start-up with InstallGThreadDBSides.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/db/statement/db_statement_list.h"
#include "engine/db/statement/db_thread.h"

class GThread;

class GThreadDBSide final : public DBThread {
 public:
  explicit GThreadDBSide(GThread& thread);
  ~GThreadDBSide() override;
  GThreadDBSide(const GThreadDBSide&) = delete;
  GThreadDBSide& operator=(const GThreadDBSide&) = delete;

  GStr GetParam(const char* name) override;
  bool IsRequestGone() override;
  void AddDBWaitTime(double milliseconds) override;
  // The current transaction's; -1 without one.
  int32_t GetTransactionQueryTimeout() override;
  // On the thread's stack of transactions.
  DBStmtTransaction* FindTransaction(const GStr& context) override;
  DBStmtTransaction& BeginTransaction(const GStr& context, const char* isolation, bool joinable) override;
  void EndTransaction(DBStmtTransaction& transaction) override;
  void SetDirty(const char* name) override;
  void HandleSQLDependencies(const GStr& sql, int32_t rows) override;
  bool IsGeneratingCacheable() override;
  void DependOnTable(const GStr& name) override;
  void RegisterDBStatement(GDBStmt& stmt) override { statements_.Register(stmt); }
  void UnregisterDBStatement(GDBStmt& stmt) override { statements_.Unregister(stmt); }
  GStr GetLocation() override;
  // The start time text of the request the thread serves; "" outside one.
  GStr GetRequestStart() override;

  GThread& GetThread() const { return thread_; }
  // Cancels the registered statements, each noted in the thread's own trace.
  void CancelStatements();
  std::vector<GStr> StatementSQLTexts() const { return statements_.SQLTexts(); }

 private:
  GThread& thread_;
  DBStatementList statements_;
};

// Makes engine threads the DBThread of their statements, and shows each
// thread its statements (ThreadDBStatements): `current` answers the calling
// thread's GThread (GGlobal::Current()->GetThread(false) in the engine),
// null for a thread the engine does not run. Null uninstalls both.
void InstallGThreadDBSides(GThread* (*current)());
