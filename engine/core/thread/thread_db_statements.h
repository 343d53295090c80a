// ThreadDBStatements: the statements active on the engine's threads, as
// their per-thread objects (GThread) see them.
//
// A statement that cannot run asynchronously registers with the thread that
// made it until its end. The database layer, built above the core, keeps
// these lists and installs this view of them at start-up. The per-thread
// object cancels a thread's statements when the collection finds that the
// request's work is to be cancelled (GThread::GC), and reports the ones
// still registered at a request boundary (GThread::SetReq). Until a view is
// installed no thread has statements.
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"

class GThread;

class ThreadDBStatements {
 public:
  virtual ~ThreadDBStatements() = default;
  // Cancels the statements active on `thread`, from the calling (background)
  // thread; each cancel is noted in the caller's trace and in the thread's
  // own.
  virtual void CancelActive(GThread& thread) = 0;
  // On `thread` itself: the SQL text of each statement still active on it,
  // in the order they registered ("" for one without text).
  virtual std::vector<GStr> ActiveSQLTexts(GThread& thread) = 0;
};

// The installed view; one without statements while none is.
ThreadDBStatements& DBStatementsOfThreads();
// Installs the view (null: none again). Call at start-up; it must outlive
// its use.
void InstallThreadDBStatements(ThreadDBStatements* statements);
