/*
 * Queues chains of entries behind a built-in first node and writes them out in one go. Add and
 * Flush share head_ and tail_ under the lock; Flush takes the chain out, so it alone owns the
 * entries while the writer runs and frees them on return, written or not.
 */
#include "engine/core/exprlog/exprlog.h"

#include "engine/core/exprlog/exprlog_rows.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"

namespace {

int Length(const ExprlogNode* chain) {
  int count = 0;
  for (; chain; chain = chain->next.get()) ++count;
  return count;
}

}  // namespace

// head_ holds no entry; with tail_ on it, Add needs no case for an empty queue.
Exprlog::Exprlog() : tail_(&head_) {}

void Exprlog::Add(std::unique_ptr<ExprlogNode> chain) {
  if (!chain) return;
  std::lock_guard<std::mutex> guard(lock_);
  tail_->next = std::move(chain);
  while (tail_->next) tail_ = tail_->next.get();
}

void Exprlog::Flush(GTracer* tracer) {
  std::unique_ptr<ExprlogNode> chain;
  {
    std::lock_guard<std::mutex> guard(lock_);
    chain = std::move(head_.next);
    // Reset under the same lock as the detach, or the next Add would append to the chain being
    // written.
    tail_ = &head_;
  }
  if (!chain) return;
  GTraceModule trace(tracer, "Exprlog::Flush");
  int taken = 0;
  GStr reason;
  if (ExprlogRowWriter writer = CurrentExprlogRowWriter()) {
    try {
      writer(*chain, taken);
    } catch (GFatalExc* raised) {
      reason = raised->GetError() ? raised->GetError()->ToString() : GStr("unknown database error");
      delete raised;
    }
  } else {
    reason = "no database layer";
  }
  if (!reason.IsEmpty()) {
    // The rows go in one transaction: a failure rolls back the whole flush.
    const int lost = Length(chain.get());
    GLog::AppendError(GStr::Format("Expression log: %d exprlog entries lost: %s", lost, reason.c_str()));
  }
  trace.Printf("Flushed %d exprlog entries", taken);
}

void Exprlog::Hold() { holders_.fetch_add(1); }

void Exprlog::Release(GTracer* tracer) {
  // fetch_sub answers the count before the subtraction, so 1 means this was the last hold.
  if (holders_.fetch_sub(1) == 1) Flush(tracer);
}
