#include "engine/db/threads/gthread_db_side.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/core/thread/gthread.h"
#include "engine/core/thread/thread_db_statements.h"
#include "engine/foundation/hooks/application_hooks.h"

namespace {

std::atomic<GThread* (*)()> current_thread{nullptr};

// The sides of the live threads by their GThread, for what each GThread
// sees of its statements.
std::mutex registry_lock;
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

void GThreadDBSide::CancelStatements() {
  statements_.CancelAll([this](const GStr& line) {
    if (GTracer* tracer = thread_.GetTracer()) tracer->WriteLine(line);
  });
}

void InstallGThreadDBSides(GThread* (*current)()) {
  current_thread.store(current, std::memory_order_release);
  InstallDBThreadLookup(current ? &CurrentSide : nullptr);
  InstallThreadDBStatements(current ? &statements_of_sides : nullptr);
}
