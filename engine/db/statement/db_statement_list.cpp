/*
 * Tracks one thread's statements as plain pointers behind a mutex, so that their owner can add and
 * remove them while a background thread walks the list to cancel. The pointers are not owned: a
 * statement must unregister before it is destroyed.
 */
#include "engine/db/statement/db_statement_list.h"

#include <algorithm>

#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/hooks/trace_hooks.h"

void DBStatementList::Register(GDBStmt& stmt) {
  TraceScope scope("GThread::RegisterDBStatement");
  std::lock_guard<std::mutex> hold(lock_);
  statements_.push_back(&stmt);
}

void DBStatementList::Unregister(GDBStmt& stmt) {
  TraceScope scope("GThread::UnregisterDBStatement");
  std::lock_guard<std::mutex> hold(lock_);
  auto found = std::find(statements_.begin(), statements_.end(), &stmt);
  if (found != statements_.end()) statements_.erase(found);
}

int DBStatementList::Count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(statements_.size());
}

std::vector<GStr> DBStatementList::SQLTexts() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<GStr> texts;
  texts.reserve(statements_.size());
  for (const GDBStmt* stmt : statements_) texts.push_back(stmt->GetSQL());
  return texts;
}

void DBStatementList::CancelAll(const std::function<void(const GStr&)>& note_in_owner_trace) {
  // Held through the whole pass, so Unregister waits until it ends. Neither the callback nor
  // Cancel may call back into this list, as the mutex is not recursive.
  std::lock_guard<std::mutex> hold(lock_);
  for (GDBStmt* stmt : statements_) {
    if (!stmt->IsCancellableFromOtherThreads()) continue;
    TraceLine("Cancelling active dbstatement");
    note_in_owner_trace(GStr("### active dbstatement cancelled from background thread ###"));
    stmt->Cancel();
  }
}
