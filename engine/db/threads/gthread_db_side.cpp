/*
 * Joins engine threads and their database statements in both directions. A statement reaches its
 * thread through CurrentSide, which makes a thread-local GThreadDBSide on first use; the side
 * passes most calls on to its GThread. The engine reaches a thread's statements through
 * StatementsOfSides, which finds the side in a registry kept under one mutex. Neither direction
 * works until InstallGThreadDBSides has been given the lookup of the current GThread.
 */
#include "engine/db/threads/gthread_db_side.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/core/dblayer/db_layer.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/thread/thread_db_statements.h"
#include "engine/db/statement/db_stmt_transaction.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/application_hooks.h"

namespace {

std::atomic<GThread* (*)()> current_thread{nullptr};

// The sides of the live threads by their GThread, for what each GThread
// sees of its statements.
std::mutex registry_lock;
// Callers hold registry_lock. The pointers are borrowed: a side takes its own entry out when it
// ends.
std::unordered_map<GThread*, GThreadDBSide*>& Registry() {
  static std::unordered_map<GThread*, GThreadDBSide*> registry;
  return registry;
}

// The calling thread's side; it ends with the thread.
thread_local std::unique_ptr<GThreadDBSide> side_of_this_thread;

// Runs `use` on the side of `thread` under the registry's lock; nothing
// while the thread has none.
template <class Use>
void WithSideOf(GThread& thread, Use use) {
  // Held until `use` returns: a side's destructor takes the same mutex, so the side cannot end
  // while another thread works on it. The mutex is not recursive, so `use` must neither make nor
  // end a side.
  std::lock_guard<std::mutex> hold(registry_lock);
  auto found = Registry().find(&thread);
  if (found != Registry().end()) use(*found->second);
}

// What a GThread sees of its statements.
class StatementsOfSides final : public ThreadDBStatements {
 public:
  void CancelActive(GThread& thread) override {
    WithSideOf(thread, [](GThreadDBSide& side) { side.CancelStatements(); });
  }
  std::vector<GStr> ActiveSQLTexts(GThread& thread) override {
    std::vector<GStr> texts;
    WithSideOf(thread, [&texts](GThreadDBSide& side) { texts = side.StatementSQLTexts(); });
    return texts;
  }
};

StatementsOfSides statements_of_sides;

DBThread* CurrentSide() {
  GThread* (*current)() = current_thread.load(std::memory_order_acquire);
  GThread* thread = current ? current() : nullptr;
  if (thread == nullptr) return nullptr;
  // An engine reset gives the OS thread a new GThread.
  if (!side_of_this_thread || &side_of_this_thread->GetThread() != thread) {
    // The old side ends before the new one is made, so this thread never has two in the registry.
    // The destructor's body uses the old GThread only as a map key and does not read it.
    side_of_this_thread.reset();
    side_of_this_thread = std::make_unique<GThreadDBSide>(*thread);
  }
  return side_of_this_thread.get();
}

}  // namespace

GThreadDBSide::GThreadDBSide(GThread& thread) : thread_(thread) {
  std::lock_guard<std::mutex> hold(registry_lock);
  Registry()[&thread_] = this;
}

GThreadDBSide::~GThreadDBSide() {
  std::lock_guard<std::mutex> hold(registry_lock);
  auto found = Registry().find(&thread_);
  // An entry that another side has since taken for the same GThread stays.
  if (found != Registry().end() && found->second == this) Registry().erase(found);
}

GStr GThreadDBSide::GetParam(const char* name) {
  if (refptr<ThreadRequest> request = thread_.GetReq()) return request->GetParam(name);
  GStr value;
  if (ApplicationHooks* application = Application()) application->GetParameter(name, value);
  return value;
}

bool GThreadDBSide::IsRequestGone() {
  refptr<ThreadRequest> request = thread_.GetReq();
  return request && (request->IsAborted() || !request->IsClientConnected());
}

void GThreadDBSide::AddDBWaitTime(double milliseconds) { thread_.AddDBWaitTime(milliseconds); }

GStr GThreadDBSide::GetLocation() { return thread_.GetLocation(false); }

GStr GThreadDBSide::GetRequestStart() {
  refptr<ThreadRequest> request = thread_.GetServedRequest();
  return request ? request->GetStartTimeText() : GStr();
}

void GThreadDBSide::CancelStatements() {
  // Through CancelActive this may run on another thread than the side's own, so the tracer is
  // taken from thread_, not from the caller.
  statements_.CancelAll([this](const GStr& line) {
    if (GTracer* tracer = thread_.GetTracer()) tracer->WriteLine(line);
  });
}

void InstallGThreadDBSides(GThread* (*current)()) {
  current_thread.store(current, std::memory_order_release);
  // The pointer is stored before the lookup that reads it is installed. On uninstall it becomes
  // null first, and a CurrentSide call in between answers null.
  InstallDBThreadLookup(current ? &CurrentSide : nullptr);
  InstallThreadDBStatements(current ? &statements_of_sides : nullptr);
}

int32_t GThreadDBSide::GetTransactionQueryTimeout() {
  DBLayerTransaction* current = thread_.GetTransaction();
  return current ? current->GetQueryTimeout() : -1;
}

namespace {

// The database layer's transactions are both; a transaction of another
// layer is none of a statement's.
DBStmtTransaction* ForStatements(DBLayerTransaction* transaction) {
  return dynamic_cast<DBStmtTransaction*>(transaction);
}

const DBLayerTransaction& OutermostOf(const DBLayerTransaction& transaction) {
  const DBLayerTransaction* outermost = &transaction;
  while (const DBLayerTransaction* outer = outermost->GetOuter()) outermost = outer;
  return *outermost;
}

[[noreturn]] void ThrowNoContext(const GStr& context) {
  refptr<GErrMsg> error = new GErrMsg('D', 15);
  error->SetAttr("context", context.c_str());
  throw new GFatalExc(error);
}

}  // namespace

// An empty context takes the first joinable transaction; a named one ignores joinability and
// compares the label of the outermost transaction, without regard to case. With a default context
// named "Main", a search for "DEFAULT" finds a transaction whose outermost label is "main". A
// match that is not a DBStmtTransaction is passed over and the search goes on.
DBStmtTransaction* GThreadDBSide::FindTransaction(const GStr& context) {
  GStr wanted = context;
  if (wanted.CompareNoCase("default") == 0) wanted = Database().GetDefaultContextName();
  for (DBLayerTransaction* transaction : thread_.GetTransactions()) {
    const bool matches = context.IsEmpty()
                             ? transaction->IsJoinable()
                             : OutermostOf(*transaction).GetContextLabel().CompareNoCase(wanted.c_str()) == 0;
    if (!matches) continue;
    if (DBStmtTransaction* found = ForStatements(transaction)) return found;
  }
  return nullptr;
}

DBStmtTransaction& GThreadDBSide::BeginTransaction(const GStr& context, const char* isolation, bool joinable) {
  DBLayerTransaction* begun = thread_.BeginTransaction(context.IsEmpty() ? nullptr : context.c_str(), nullptr, isolation);
  if (begun == nullptr) ThrowNoContext(context);
  DBStmtTransaction* ours = ForStatements(begun);
  if (ours == nullptr) {
    // The thread already holds the new transaction, so it is dropped before the throw; otherwise
    // it would stay there with no statement to end it.
    thread_.DropTransaction(*begun);
    ThrowNoContext(context);
  }
  begun->SetJoinable(joinable);
  return *ours;
}

void GThreadDBSide::EndTransaction(DBStmtTransaction& transaction) {
  for (DBLayerTransaction* held : thread_.GetTransactions()) {
    // Compared after the cast, since the two base classes of one object can have different
    // addresses. The loop is left right after the drop, which may change the list; a transaction
    // the thread does not hold is ignored.
    if (ForStatements(held) == &transaction) {
      thread_.DropTransaction(*held);
      return;
    }
  }
}

void GThreadDBSide::SetDirty(const char* name) { thread_.SetDirty(name); }

void GThreadDBSide::HandleSQLDependencies(const GStr& sql, int32_t rows) { thread_.HandleSQLDependencies(sql, rows); }

bool GThreadDBSide::IsGeneratingCacheable() { return thread_.IsGeneratingCacheable(); }

void GThreadDBSide::DependOnTable(const GStr& name) { thread_.DependOnTable(name); }
