// DBStatementList: the statements of one thread that the background pass
// may cancel, in registration order.
//
// A statement registers when it cannot run asynchronously and unregisters
// at its end. The background pass cancels the statements of a thread whose
// request is no longer wanted with CancelAll. A cancel runs under the list's
// lock and a statement unregisters before it drops its handle, so a
// statement is never cancelled after its end. Statements whose database
// does not allow a cancel from another thread (SQLite) are left to run.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "engine/foundation/text/gstr.h"

class GDBStmt;

class DBStatementList {
 public:
  DBStatementList() = default;
  DBStatementList(const DBStatementList&) = delete;
  DBStatementList& operator=(const DBStatementList&) = delete;

  // Appends `stmt`.
  void Register(GDBStmt& stmt);
  // Removes the first entry of `stmt`; nothing when it has none.
  void Unregister(GDBStmt& stmt);
  int Count() const;
  // The SQL text of each statement, in registration order; read on the
  // thread that owns the statements.
  std::vector<GStr> SQLTexts() const;

  // Cancels every statement whose database allows it, on the calling
  // (background) thread: "Cancelling active dbstatement" in its trace, and
  // `note_in_owner_trace` given the line for the owning thread's trace.
  void CancelAll(const std::function<void(const GStr&)>& note_in_owner_trace);

 private:
  mutable std::mutex lock_;
  std::vector<GDBStmt*> statements_;
};
