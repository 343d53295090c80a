// The thread's stack of database transactions. Transactions are made and
// ended outside the lock (connecting and committing take time, and the
// collection must not wait for them); the lock guards only the stack.
#include <algorithm>
#include <memory>
#include <mutex>

#include "engine/core/dblayer/db_layer.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"

// Makes the joined transaction the current one. The stack owns it; the pointer returned is
// borrowed and goes stale once the transaction is ended or dropped. Null, with the stack
// unchanged, when nothing was joined.
DBLayerTransaction* GThread::BeginTransaction(DBLayerTransaction& outer) {
  GTraceModule trace(tracer_, "GThread::BeginTransaction");
  trace.Printf("Connecting to already existing transaction");
  std::unique_ptr<DBLayerTransaction> joined = Database().JoinTransaction(*this, outer);
  if (!joined) return nullptr;
  std::lock_guard<GCriticalSection> guard(lock_);
  transactions_.push_back(std::move(joined));
  return transactions_.back().get();
}

DBLayerTransaction* GThread::BeginTransaction(const char* context, const char* connection_string,
                                              const char* isolation) {
  // Handing a null pointer to %s would be undefined, so a null context gets its own text.
  GTraceModule trace(tracer_, "GThread::BeginTransaction", "DB context = %s", context ? context : "(null)");
  // The layer traces the connection string with its secrets masked.
  std::unique_ptr<DBLayerTransaction> begun =
      Database().BeginTransaction(*this, context, connection_string, isolation);
  if (!begun) return nullptr;
  std::lock_guard<GCriticalSection> guard(lock_);
  transactions_.push_back(std::move(begun));
  return transactions_.back().get();
}

bool GThread::EndTransaction() {
  GTraceModule trace(tracer_, "GThread::EndTransaction");
  std::unique_ptr<DBLayerTransaction> ending;
  {
    std::lock_guard<GCriticalSection> guard(lock_);
    if (transactions_.empty()) return false;
    // Popped before the end runs: GetTransaction already answers with the one below, and an end
    // that raises leaves no entry behind.
    ending = std::move(transactions_.back());
    transactions_.pop_back();
  }
  // Deleted also when the end raises: its destructor gives the connection back.
  ending->EndTransaction();
  return true;
}

namespace {

// Follows the outer links, so indirect joins count too. A transaction does not join itself: the
// walk starts one step out.
bool Joins(const DBLayerTransaction& nested, const DBLayerTransaction& outer) {
  for (const DBLayerTransaction* step = nested.GetOuter(); step; step = step->GetOuter()) {
    if (step == &outer) return true;
  }
  return false;
}

}  // namespace

bool GThread::DropTransaction(DBLayerTransaction& transaction) {
  GTraceModule trace(tracer_, "GThread::DropTransaction");
  // Deleted outside the lock, the joined ones first.
  std::vector<std::unique_ptr<DBLayerTransaction>> dropping;
  {
    std::lock_guard<GCriticalSection> guard(lock_);
    auto found = std::find_if(transactions_.begin(), transactions_.end(),
                              [&](const std::unique_ptr<DBLayerTransaction>& held) { return held.get() == &transaction; });
    if (found == transactions_.end()) return false;
    // Top down, stopping short of `found`. With A, B joined to A, C independent and D joined to B,
    // dropping A collects D, B, A and leaves C. The objects moved out stay alive in `dropping`, so
    // the outer links still hold.
    for (auto it = transactions_.end() - 1; it != found; --it) {
      if (Joins(**it, transaction)) dropping.push_back(std::move(*it));
    }
    dropping.push_back(std::move(*found));
    // The moves left null slots; one on top would read as no current transaction.
    std::erase_if(transactions_, [](const std::unique_ptr<DBLayerTransaction>& held) { return held == nullptr; });
  }
  for (std::unique_ptr<DBLayerTransaction>& dropped : dropping) dropped.reset();
  return true;
}

// Acts on the innermost transaction and leaves it on the stack; EndTransaction is what takes it
// off.
bool GThread::Commit() {
  DBLayerTransaction* current = GetTransaction();
  if (!current) return false;
  current->Commit();
  return true;
}

bool GThread::Rollback() {
  DBLayerTransaction* current = GetTransaction();
  if (!current) return false;
  current->Rollback();
  return true;
}

DBLayerTransaction* GThread::GetTransaction() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return transactions_.empty() ? nullptr : transactions_.back().get();
}

DBLayerTransaction* GThread::MarkTransactionFailed() {
  // Starts at the current transaction, not at the stack's bottom: with A, B and C joined to B, the
  // error is added to B and A is not touched.
  DBLayerTransaction* outermost = GetTransaction();
  if (!outermost) return nullptr;
  while (DBLayerTransaction* outer = outermost->GetOuter()) outermost = outer;
  outermost->AddError();
  return outermost;
}

std::vector<DBLayerTransaction*> GThread::GetTransactions() {
  std::lock_guard<GCriticalSection> guard(lock_);
  std::vector<DBLayerTransaction*> top_down;
  for (auto it = transactions_.rbegin(); it != transactions_.rend(); ++it) top_down.push_back(it->get());
  return top_down;
}

// Inside a transaction the name is left with it; otherwise it goes to the cache at once, or
// nowhere when there is no cache.
void GThread::SetDirty(const char* name) {
  if (DBLayerTransaction* current = GetTransaction()) {
    current->AddDirty(name);
  } else if (GCache* cache = application_.GetCache()) {
    cache->SetDirty(name);
  }
}

void GThread::AlterTable(const char* name) {
  if (DBLayerTransaction* current = GetTransaction()) {
    current->AddAlteredTable(name);
  } else {
    GLog::AppendError("Warning - table schema alteration detected without an active transaction!");
  }
}

// Rolls back from the top, looking at the stack afresh on each round until it is empty.
void GThread::EndAllTransactions(const char* failure) {
  for (;;) {
    std::unique_ptr<DBLayerTransaction> ending;
    {
      std::lock_guard<GCriticalSection> guard(lock_);
      if (transactions_.empty()) return;
      ending = std::move(transactions_.back());
      transactions_.pop_back();
    }
    try {
      ending->Rollback();
    } catch (GFatalExc* raised) {
      // Raised as a pointer, so it must be freed here. Logging it lets the loop go on to the
      // transactions below.
      std::unique_ptr<GFatalExc> owned(raised);
      GLog::AppendError(GStr(failure) + ": " + raised->GetText());
    }
  }
}
