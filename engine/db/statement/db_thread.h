// DBThread: what a statement asks of the engine thread that made it.
//
// A statement reads the application parameters of the thread's request
// ("db_max_busywait", "querylog_min_duration", "deadlock_mode"), asks
// whether that request is still wanted while a call takes long, books its
// waits as the request's database time, registers itself where the
// background pass can cancel it, and names the place in the application
// that issued it for the query log.
//
// The engine's per-thread object answers for the threads it runs; it is
// installed with InstallDBThreadLookup. Any other thread (and every thread
// while none is installed) is a thread without a request: the application's
// own parameters, a client that never goes, no wait account, and nothing to
// cancel its statements, and no transactions: its statements of the
// transaction form cannot run.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

class DBStmtTransaction;
class GDBStmt;

class DBThread {
 public:
  virtual ~DBThread() = default;

  // The application parameter `name` as the thread's request reads it; ""
  // when it has none.
  virtual GStr GetParam(const char* name) = 0;
  // True when the request the thread serves is no longer wanted: it was
  // aborted, or its client is gone (asking the client connection) while
  // client disconnects are not ignored.
  virtual bool IsRequestGone() = 0;
  // Books database wait time to the thread and its current request.
  virtual void AddDBWaitTime(double milliseconds) = 0;
  // The query timeout of the thread's current transaction in seconds; -1
  // when it has none or the transaction set none.
  virtual int32_t GetTransactionQueryTimeout() = 0;

  // A statement that cannot run asynchronously becomes cancellable by the
  // background pass until it unregisters (at its end).
  virtual void RegisterDBStatement(GDBStmt& stmt) = 0;
  virtual void UnregisterDBStatement(GDBStmt& stmt) = 0;

  // The transactions of a statement of the transaction form. The thread's
  // stack is searched from the top down: with an empty `context` for the
  // first joinable transaction, else for the first whose outermost context
  // is named `context` (without regard to case; "default" is the default
  // context), joinable or not. Null when none matches.
  virtual DBStmtTransaction* FindTransaction(const GStr& context);
  // Opens an outermost transaction for a statement on the context named
  // `context` (empty or "default": the default one) at the level of
  // `isolation` (null: the context's), joinable by later statements only
  // when `joinable`. A context that cannot be had raises D015.
  virtual DBStmtTransaction& BeginTransaction(const GStr& context, const char* isolation, bool joinable);
  // Rolls back and ends `transaction`, which a statement opened, wherever
  // it is on the stack.
  virtual void EndTransaction(DBStmtTransaction& transaction);
  // Marks the cached object `name` dirty: in the current transaction (at its
  // commit), else at once. A thread without an object cache does nothing.
  virtual void SetDirty(const char* name);
  // After a statement ran: its SQL text (without the lines of values sent
  // at execution) and the rows it changed, for the thread's tracking of
  // what cached objects depend on. A thread without one does nothing.
  virtual void HandleSQLDependencies(const GStr& sql, int32_t rows);
  // Whether the thread generates a cached object whose output may be kept;
  // false for a thread without one.
  virtual bool IsGeneratingCacheable();
  // The object the thread generates depends on the table `name`: it is
  // regenerated once the table is written. A thread without one does nothing.
  virtual void DependOnTable(const GStr& name);

  // The script location being run, and the start time text of the request
  // served: the query log's "location" and "req_started".
  virtual GStr GetLocation() = 0;
  virtual GStr GetRequestStart() = 0;
};

// The calling thread's DBThread; the thread without a request when the
// installed lookup knows no object for the thread or none is installed.
DBThread& CurrentDBThread();

// Installs the lookup of the calling thread's object (null: none). Call at
// start-up, before statements are made; the objects it returns must live as
// long as the statements they made.
using DBThreadLookup = DBThread* (*)();
void InstallDBThreadLookup(DBThreadLookup lookup);
