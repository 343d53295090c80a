/*
 * Runs a database transaction on one pooled connection, which the outermost transaction holds and
 * joined ones reach through outer_. Dirty names, altered tables and errors gather in the outermost
 * one, and its EndTransaction commits when no error was counted and rolls back otherwise. Commit
 * and Rollback do nothing on a joined transaction, or when the connection has no statements to
 * end. After either succeeds, the same object can carry further work, with no errors and a new
 * start time.
 */
#include "engine/db/layer/gdbtransaction.h"

#include <memory>
#include <vector>

#include "engine/core/cache/gcache.h"
#include "engine/db/connection/gdbconn.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/application_hooks.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "platform/time/clock.h"

namespace {

// Now by the engine clock, which the application's current time follows.
int64_t StampNow() {
  const int64_t now = platform::CurrentClock().NowSeconds();
  if (ApplicationHooks* application = Application()) application->SetCurrentTime(now);
  return now;
}

}  // namespace

GDBTransaction::GDBTransaction(GThread* thread, GDBContext& context, const char* isolation, GCache* cache)
    : thread_(thread), context_(&context), cache_(cache) {
  conn_ = context.GetDBConn(this, true, isolation);
  start_time_ = StampNow();
}

GDBTransaction::GDBTransaction(GThread* thread, GDBTransaction& outer)
    : thread_(thread), outer_(&outer), start_time_(StampNow()) {}

GDBTransaction::~GDBTransaction() {
  // A joined transaction leaves here, so the connection is given back once, by its holder.
  if (!conn_) return;
  // Both steps can raise, and an exception must not leave a destructor. After a failure the
  // connection is marked broken before it goes back to the context.
  try {
    if (deadlock_priority_changed_) conn_->SetDeadlockPriority("NORMAL");
    if (conn_->GetStatementCount() > 0) conn_->Transact(GDBConn::kRollback);
  } catch (GFatalExc* raised) {
    // Exceptions are thrown as pointers, so a handler that does not rethrow has to free the
    // object.
    std::unique_ptr<GFatalExc> owned(raised);
    conn_->SetBroken();
    GLog::AppendError("GDBTransaction::~GDBTransaction: " + raised->GetText());
  }
  // A try block of its own, so the connection is released even when the rollback above failed.
  try {
    context_->ReleaseDBConn(conn_, pooling_, true);
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    GLog::AppendError("GDBTransaction::~GDBTransaction: " + raised->GetText());
  }
}

GDBTransaction& GDBTransaction::Outermost() {
  // Follows the whole chain, as a transaction may join one that is itself joined.
  GDBTransaction* outermost = this;
  while (outermost->outer_) outermost = outermost->outer_;
  return *outermost;
}

const GDBTransaction& GDBTransaction::Outermost() const {
  const GDBTransaction* outermost = this;
  while (outermost->outer_) outermost = outermost->outer_;
  return *outermost;
}

bool GDBTransaction::HasWork() const { return conn_ && conn_->GetStatementCount() != 0; }

void GDBTransaction::Commit() {
  if (!HasWork()) return;
  TraceScope scope("GDBTransaction::Commit");
  // The commit comes before the cache is touched: if it raises, no name is marked dirty for
  // changes that were not stored. Both sets are then still filled, and EndTransaction empties
  // them.
  conn_->Transact(GDBConn::kCommit);
  const std::vector<GStr> dirty(dirty_.begin(), dirty_.end());
  std::set<GStr> altered;
  // Swapped out, so altered_ is already empty while the tables are re-read below.
  altered.swap(altered_);
  dirty_.clear();
  if (cache_) {
    if (!dirty.empty()) cache_->SetDirty(dirty);
    // The other processes of the instance re-read the tables' metadata.
    for (const GStr& table : altered) cache_->IncSharedVersion(table.c_str());
  }
  for (const GStr& table : altered) RereadTable(table);
  error_count_ = 0;
  start_time_ = StampNow();
}

void GDBTransaction::RereadTable(const GStr& table) {
  if (!tables_) return;
  try {
    tables_->DBTable(table.c_str(), false, true);
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    GLog::AppendError("GDBTransaction::Commit: re-reading the table '" + table + "' failed: " + raised->GetText());
  }
}

void GDBTransaction::Rollback() {
  if (!HasWork()) return;
  TraceScope scope("GDBTransaction::Rollback");
  // The sets and the error count are cleared first, so they are gone even when the rollback itself
  // raises.
  dirty_.clear();
  altered_.clear();
  error_count_ = 0;
  conn_->Transact(GDBConn::kRollback);
  start_time_ = StampNow();
}

void GDBTransaction::EndTransaction() {
  TraceScope scope("GDBTransaction::EndTransaction");
  if (outer_ || !conn_) return;
  try {
    // A single AddError, also one made through a joined transaction, is enough for a rollback.
    if (error_count_ < 1) {
      Commit();
    } else {
      Rollback();
    }
  } catch (GSQLExc* raised) {
    // Empties what a failed commit left behind, so a later commit on this object does not announce
    // names from work that was lost. The error gets the context's label before it travels on.
    dirty_.clear();
    altered_.clear();
    if (raised->GetError()) raised->GetError()->SetAttr("context", context_->GetLabel());
    throw;
  }
}

void GDBTransaction::AddDirty(const char* name) { Outermost().dirty_.insert(GStr(name)); }

// The statements kept prepared on the context's connections may read the
// table's old columns: they are not used again, in this transaction either.
void GDBTransaction::AddAlteredTable(const char* name) {
  GDBTransaction& outermost = Outermost();
  outermost.altered_.insert(GStr(name));
  if (outermost.context_) outermost.context_->NoteSchemaChange();
}

void GDBTransaction::SetDeadlockPriority(const GStr& priority) {
  GDBTransaction& outermost = Outermost();
  if (!outermost.conn_) return;
  outermost.conn_->SetDeadlockPriority(priority);
  outermost.deadlock_priority_changed_ = true;
}

void GDBTransaction::SetIsolation(const char* name) {
  if (GDBConn* conn = GetConnection()) conn->SetIsolation(name);
}
